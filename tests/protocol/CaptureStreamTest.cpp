// A capture read as it arrives (a service's live stream): in pieces of any size it
// gives the chunks a file reader gives, and it refuses damage where the file reader
// does; stream addresses are told apart from devices and checked.

#include "protocol/CaptureStream.h"

#include "protocol/LiveCaptureUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a sound capture: a header, then records whose chunk lengths are 1 + (i * 37) % 300,
// filled with the byte i and timed at i * 1000 µs. Record 0 holds 1 byte, record 1 holds 38,
// record 9 holds 1 + 333 % 300 = 34, so the sizes vary while the times only grow.
std::vector<uint8_t> Capture(int records) {
    std::vector<uint8_t> out;
    TCaptureHeader h;
    h.startUnixMicros = 1765650000123456;
    h.utcOffsetSeconds = 3600;
    AppendCaptureHeader(out, h);
    for (int i = 0; i < records; ++i) {
        std::vector<uint8_t> chunk(size_t(1 + i * 37 % 300), uint8_t(i));
        AppendCaptureRecord(out, uint64_t(i) * 1000, chunk.data(), chunk.size());
    }
    return out;
}

// Collects what a reader gave, as ordered (micros, bytes) pairs plus its final status, so the file
// reader's and the stream parser's results compare with ==.
struct TRead {
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> Chunks;
    TCaptureStatus Status;
};

// Pulls chunks from the file reader over the whole buffer until Next returns false, then takes the
// status it stopped with.
TRead ReadAsFile(const std::vector<uint8_t> &bytes) {
    TRead r;
    TCaptureReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    TCaptureChunk c;
    while (reader.Next(c))
        r.Chunks.emplace_back(c.micros, c.bytes);
    r.Status = reader.Status();
    return r;
}

// Feeds the parser in pieces of `piece` bytes, with a shorter last piece: 100 bytes in pieces of
// 29 go in as 29, 29, 29 and 13. Feeding stops at the first refusal, and Finish is still called
// before the status is read.
TRead ReadAsStream(const std::vector<uint8_t> &bytes, size_t piece) {
    TRead r;
    TCaptureStreamParser parser([&](uint64_t micros, const uint8_t *data, size_t len) {
        r.Chunks.emplace_back(micros, std::vector<uint8_t>(data, data + len));
    });
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!parser.Feed(bytes.data() + at, std::min(piece, bytes.size() - at)))
            break;
    parser.Finish();
    r.Status = parser.Status();
    return r;
}

// Writes v little-endian at `at`, so 0x01020304 becomes the bytes 04 03 02 01.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(CaptureStream, InAnyPiecesItGivesWhatTheFileReaderGivesAndStopsAtTheSameDamage) {
    const std::vector<uint8_t> sound = Capture(12);
    const size_t firstRecord = CaptureFormat::HeaderBytes;
    // Record 0 carries a 1-byte chunk, so the second record starts after the header, one record
    // head, that one byte and one record tail.
    const size_t secondRecord =
        firstRecord + CaptureFormat::RecordHeadBytes + 1 + CaptureFormat::RecordTailBytes;
    struct TCase {
        const char *name;
        std::vector<uint8_t> bytes;
        TCaptureCondition expected;
    };
    std::vector<TCase> cases;
    cases.push_back({"sound", sound, TCaptureCondition::Sound});
    cases.push_back({"cut inside a record", {sound.begin(), sound.end() - 5}, TCaptureCondition::Truncated});
    cases.push_back(
        {"cut inside the header", {sound.begin(), sound.begin() + 20}, TCaptureCondition::Truncated});
    {
        auto b = sound;
        b[secondRecord + 13] ^= 0x40;  // a flipped bit in the second chunk
        cases.push_back({"flipped bit", b, TCaptureCondition::Damaged});
    }
    {
        auto b = sound;
        // Puts one more than the largest chunk length into bytes 8..11 of the second record's
        // head. The reader must call this damage before it reserves room for such a chunk.
        Put32(b, secondRecord + 8, CaptureFormat::ChunkBytesMax + 1);  // never allocated
        cases.push_back({"length beyond the largest chunk", b, TCaptureCondition::Damaged});
    }
    {
        auto b = sound;
        b[12] ^= 1;  // the start time: the header check fails
        cases.push_back({"header check", b, TCaptureCondition::Damaged});
    }
    {
        std::vector<uint8_t> b;
        TCaptureHeader h;
        AppendCaptureHeader(b, h);
        const uint8_t x = 1;
        AppendCaptureRecord(b, 5000, &x, 1);
        // The second record's time, 4000, is earlier than the first's, 5000.
        AppendCaptureRecord(b, 4000, &x, 1);
        cases.push_back({"time goes back", b, TCaptureCondition::Damaged});
    }
    {
        auto b = sound;
        b[8] = 2;  // version 2
        cases.push_back({"later version", b, TCaptureCondition::Unsupported});
    }
    // The file reader must first reach the expected condition. Then the stream, fed in pieces of
    // 1, 7, 29 and 4096 bytes and in one piece, must give the same chunks and chunk count. On
    // every case but the sound one it must also stop at the same offset.
    for (const TCase &c : cases) {
        const TRead file = ReadAsFile(c.bytes);
        ASSERT_EQ(file.Status.condition, c.expected) << c.name << ": " << file.Status.Text();
        for (size_t piece : {size_t(1), size_t(7), size_t(29), size_t(4096), c.bytes.size()}) {
            const TRead stream = ReadAsStream(c.bytes, piece);
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(stream.Status.condition, c.expected) << stream.Status.Text();
            EXPECT_EQ(stream.Chunks, file.Chunks);
            EXPECT_EQ(stream.Status.chunksRead, file.Status.chunksRead);
            if (c.expected != TCaptureCondition::Sound) {
                EXPECT_EQ(stream.Status.offset, file.Status.offset);
            }
        }
    }
    // With pieces of 3 bytes, every header and record is split across many Feed calls, yet all 12
    // chunks arrive.
    EXPECT_EQ(ReadAsStream(sound, 3).Chunks.size(), 12u);
    (void)firstRecord;
}

TEST(CaptureStream, BytesThatAreNoCaptureAreRefusedAtOnce) {
    // A web page or a raw stream where a capture was expected: no chunk, a message.
    for (const std::string &text :
         {std::string("<!DOCTYPE html><html>"), std::string("\x89KVX"), std::string("FRM")}) {
        int chunks = 0;
        TCaptureStreamParser parser([&](uint64_t, const uint8_t *, size_t) { ++chunks; });
        // Each text is refused within its first Feed, before any chunk is handed out.
        EXPECT_FALSE(parser.Feed(reinterpret_cast<const uint8_t *>(text.data()), text.size())) << text;
        EXPECT_EQ(parser.Status().condition, TCaptureCondition::Damaged);
        EXPECT_NE(parser.Status().Text().find("not a capture"), std::string::npos) << parser.Status().Text();
        // Once the parser has refused its input, even a whole sound capture fed afterwards is
        // refused.
        EXPECT_FALSE(parser.Feed(Capture(1).data(), Capture(1).size())) << "damage is for good";
        EXPECT_EQ(chunks, 0);
    }
}

TEST(CaptureUrl, StreamAddressesAreToldApartFromDevicesAndChecked) {
    // Surrounding spaces and an upper-case scheme still count as a stream address.
    EXPECT_TRUE(IsCaptureUrl("  HTTP://host:8080/modules/kiln/live.kvc "));
    EXPECT_TRUE(IsCaptureUrl("https://h/x"));
    // Device names, "httpd" without "://", and the empty string are not stream addresses.
    for (const char *device : {"SIM", "/dev/ttyUSB0", "COM3", "httpd", ""})
        EXPECT_FALSE(IsCaptureUrl(device)) << device;

    struct TCase {
        const char *text;
        const char *schemeHostPort;  // nullptr: refused
        const char *path;            // or a part of the message
    };
    // The accepted rows show the scheme lowered, the host's case kept, a bracketed IPv6 host kept,
    // the query kept and the fragment dropped. The refused rows cover a missing host, a bad or
    // empty port, a missing path, user info and other schemes.
    const TCase cases[] = {
        {"http://127.0.0.1:18095/modules/kiln/live.kvc?token=T", "http://127.0.0.1:18095",
         "/modules/kiln/live.kvc?token=T"},
        {" Http://Host/modules/a/live.kvc#x ", "http://Host", "/modules/a/live.kvc"},
        {"http://[::1]:80/live.kvc", "http://[::1]:80", "/live.kvc"},
        {"https://h:443/p", "https://h:443", "/p"},
        {"http://:5/x.kvc", nullptr, "no host"},
        {"http:///x.kvc", nullptr, "no host"},
        {"http://h:0/x", nullptr, "port"},
        {"http://h:99999/x", nullptr, "port"},
        {"http://h:8a/x", nullptr, "port"},
        {"http://h:/x", nullptr, "port"},
        {"http://h", nullptr, "no path"},
        {"http://h/?token=x", nullptr, "no path"},
        {"http://user@h/x", nullptr, "host"},
        {"ftp://h/x", nullptr, "http://"},
    };
    for (const TCase &c : cases) {
        TCaptureUrl url;
        std::string error;
        const bool ok = ParseCaptureUrl(c.text, url, &error);
        // A null schemeHostPort marks a refused address; its path field then holds text that the
        // error message must contain.
        if (c.schemeHostPort) {
            ASSERT_TRUE(ok) << c.text << ": " << error;
            EXPECT_EQ(url.SchemeHostPort, c.schemeHostPort);
            EXPECT_EQ(url.PathAndQuery, c.path);
        } else {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_NE(error.find(c.path), std::string::npos) << c.text << ": " << error;
        }
    }
}
