#pragma once

#include <cerrno>
#include <cstddef>

#include "index/IndexError.h"
#include "index/OutputSink.h"

namespace kavro::test {

// A disk that fills up after room bytes: the write that does not fit fails with ENOSPC, as
// write(2) does on a full filesystem.
class FullDisk final : public OutputSink {
  public:
    explicit FullDisk(std::size_t room) : m_room(room) {}
    void write(const char*, std::size_t size) override {
        if (size > m_room) throw IndexError::fromErrno(ENOSPC);
        m_room -= size;
    }
    void finish() override {}

  private:
    std::size_t m_room;
};

}  // namespace kavro::test
