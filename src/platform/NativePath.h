#pragma once

#include <QByteArray>
#include <functional>

namespace kavro {

// Test seam: observer is called with every folder that NativePath reads to match names without
// regard to case (empty: none). Production leaves it unset.
void setNativePathFolderReadObserver(std::function<void(const QByteArray&)> observer);

}  // namespace kavro
