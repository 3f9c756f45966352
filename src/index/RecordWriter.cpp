/*
 * Queues encoded records in memory and counts positions ahead of the output, so the last records
 * reach it only through a final flush().
 */
#include "RecordWriter.h"

namespace kavro {

RecordWriter::RecordWriter(OutputSink& out, int64_t limit) : m_out(out), m_limit(limit) {
    m_buffer.reserve(kBufferBytes + kRecordHeaderBytes + kMaxNameBytes);
}

int32_t RecordWriter::WriteFolderRec(std::string_view name, int32_t parent) {
    const std::size_t bytes = recordBytes(name);
    // Checked before anything changes, so a throw leaves buffer, position and count as they were.
    checkIndexSize(m_position, bytes, m_limit);
    const int32_t at = static_cast<int32_t>(m_position);
    appendRecord(m_buffer, name, parent);
    m_position += static_cast<int64_t>(bytes);
    ++m_records;
    if (m_buffer.size() >= kBufferBytes) flush();
    return at;
}

void RecordWriter::flush() {
    if (m_buffer.empty()) return;
    m_out.write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

}  // namespace kavro
