/*
 * Shares build progress between threads: the folder text under a mutex, the drive letter as a
 * relaxed atomic that orders nothing else.
 */
#include "IndexBuilder.h"

namespace kavro {

void BuildProgress::setDrive(char letter) { m_drive.store(letter, std::memory_order_relaxed); }

void BuildProgress::setFolder(const std::string& drivePath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = drivePath;
}

std::string BuildProgress::folder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

}  // namespace kavro
