#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RecordFormat.h"

namespace kavro {

// The one decoder of records: reads the record at a position of a byte buffer (a mapped index, a
// record read from the file, a walker's segment) and never reads outside the buffer.
// - Fewer than kRecordHeadBytes bytes left: no record, the end of the index.
// - The record's bytes are taken from the first length byte, cut at the end of the buffer.
// - The name's length is taken from the prefix byte, kept within those bytes.
class RecordCursor final {
  public:
    RecordCursor(const unsigned char* data, std::size_t size)
        : m_data(data),
          m_size(size),
          m_roomyEnd(size >= kLongestRecord ? size - kLongestRecord + 1 : 0) {}

    // Decodes the record at pos; false at the end of the index (then parent() is -1, name() is
    // empty and next() is the buffer's size).
    bool readAt(std::size_t pos) {
        m_pos = pos;
        if (pos < m_roomyEnd) [[likely]] {
            // The longest record fits: nothing to cut. (Indexed from m_data: the next position
            // then waits for one load only, which is what a scan over the records runs at.)
            const std::size_t n = m_data[pos + kRecordHeadBytes - 1];
            const std::size_t prefix = m_data[pos + kRecordHeadBytes];
            m_nameLength = prefix < n ? prefix : n;
            m_next = pos + kRecordHeaderBytes + n;
        } else if (pos > m_size || m_size - pos < kRecordHeadBytes) {
            m_nameLength = 0;
            m_next = m_size;
            m_valid = false;
            return false;
        } else {
            const unsigned char* head = m_data + pos;
            const std::size_t room = m_size - pos - kRecordHeadBytes;
            std::size_t body = std::size_t{head[kRecordHeadBytes - 1]} + 1;  // prefix and name
            if (body > room) body = room;  // the buffer ends inside the record
            std::size_t length = body > 0 ? head[kRecordHeadBytes] : 0;
            if (length + 1 > body) length = body > 0 ? body - 1 : 0;
            m_nameLength = length;
            m_next = pos + kRecordHeadBytes + body;
        }
        m_valid = true;
        return true;
    }
    // Decodes the record after the one read last.
    bool readNext() { return readAt(m_next); }

    // Reads forward from the record after the one read last to the record that holds byte p;
    // false when the end of the index or a record with an empty name (the end mark of a scan)
    // comes first. Far from the end it steps by the length bytes alone and decodes only the
    // record it stops at: a search spends most of its time here.
    bool skipTo(std::size_t p) {
        std::size_t pos = m_next;
        while (pos < m_roomyEnd) {
            const std::size_t n = m_data[pos + kRecordHeadBytes - 1];
            const std::size_t prefix = m_data[pos + kRecordHeadBytes];
            const std::size_t next = pos + kRecordHeaderBytes + n;
            if ((n == 0) | (prefix == 0) | (p < next)) break;
            pos = next;
        }
        for (bool found = readAt(pos);; found = readNext()) {
            if (!found || m_nameLength == 0) return false;
            if (p < m_next) return true;
        }
    }

    std::size_t position() const { return m_pos; }
    std::size_t next() const { return m_next; }
    int32_t parent() const {
        if (!m_valid) return -1;
        const unsigned char* h = m_data + m_pos;
        return static_cast<int32_t>(uint32_t{h[0]} | (uint32_t{h[1]} << 8) |
                                    (uint32_t{h[2]} << 16) | (uint32_t{h[3]} << 24));
    }
    std::string_view name() const {
        if (m_nameLength == 0) return {};
        return std::string_view(reinterpret_cast<const char*>(m_data + m_pos + kRecordHeaderBytes),
                                m_nameLength);
    }

  private:
    static constexpr std::size_t kLongestRecord = kRecordHeaderBytes + kMaxNameBytes;

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_roomyEnd;  // below it the longest record fits: nothing to cut
    std::size_t m_pos = 0;
    std::size_t m_next = 0;
    std::size_t m_nameLength = 0;
    bool m_valid = false;
};

}  // namespace kavro
