/*
 * Loads a whole zip archive into memory and unpacks the chosen members. The directory near the end
 * of the file is found first and walked entry by entry; a wanted entry leads to its local header
 * and from there to its data, which is copied or inflated. A failure returns at once, so members
 * may already hold entries unpacked before it.
 */
#include "host/zip_entries.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "host/session.h"

namespace kedo::host {

namespace {

// Reads a little-endian number of up to 4 bytes, so 50 4b 05 06 gives 0x06054b50. The caller must
// have checked that the bytes exist.
uint32_t le(const std::string& s, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

bool read_zip_members(const std::string& path, bool (*wanted)(const std::string& name),
                      std::map<std::string, std::string>& members, std::size_t limit) {
    std::string zip;
    if (!read_file(path, zip) || zip.size() < 22) return false;
    // The end-of-central-directory record, within the last 64 KiB.
    std::size_t end = std::string::npos;
    // Goes backwards from the last place the 22-byte record fits; 65557 is 22 plus the longest
    // archive comment, 65535 bytes.
    for (std::size_t i = zip.size() - 22 + 1; i-- > 0 && zip.size() - i <= 65557;)
        if (le(zip, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    if (end == std::string::npos) return false;
    const std::size_t count = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    for (std::size_t k = 0; k < count; ++k) {
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return false;
        const uint32_t method = le(zip, at + 10, 2);
        const std::size_t packed = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
        const std::size_t name_length = le(zip, at + 28, 2), extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2);
        const std::size_t local = le(zip, at + 42, 4);
        if (at + 46 + name_length > zip.size()) return false;
        const std::string name = zip.substr(at + 46, name_length);
        at += 46 + name_length + extra + comment;
        if (!wanted(name)) continue;
        if (size > limit || local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50) return false;
        // The name and extra lengths come from the local header, as its extra field can differ
        // from the directory's.
        const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        if (data > zip.size() || packed > zip.size() - data) return false;
        std::string out(size, '\0');
        if (method == 0) {
            if (packed != size) return false;
            out.assign(zip, data, size);
        } else if (method == 8) {
            z_stream z{};
            // Negative window bits select raw deflate, since zip members carry no zlib header.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
            z.next_in = reinterpret_cast<Bytef*>(&zip[data]);
            z.avail_in = static_cast<uInt>(packed);
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(size);
            const int r = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (r != Z_STREAM_END || z.total_out != size) return false;
        } else {
            return false;
        }
        members[name] = std::move(out);
    }
    return true;
}

}  // namespace kedo::host
