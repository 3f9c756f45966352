#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "OutputSink.h"
#include "RecordFormat.h"

namespace kavro {

// Appends records to an output through a buffer, so a build costs one write call per buffer
// rather than one per folder. Positions are counted here; the file must stay below limit bytes.
class RecordWriter final {
  public:
    explicit RecordWriter(OutputSink& out, int64_t limit = kMaxIndexBytes);

    // Appends one record and returns its position (what its sub-folders take as their parent).
    int32_t WriteFolderRec(std::string_view name, int32_t parent);
    // Hands everything buffered to the output.
    void flush();
    int64_t position() const { return m_position; }
    uint64_t records() const { return m_records; }

  private:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    OutputSink& m_out;
    int64_t m_limit;
    int64_t m_position = 0;
    uint64_t m_records = 0;
    std::string m_buffer;
};

}  // namespace kavro
