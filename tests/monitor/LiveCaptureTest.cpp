// live.kvc: a client joining mid-session gets a capture that decodes on its own (the
// module's state first, then every chunk as it came), a client that does not read
// costs a bounded backlog, and the stream ends when the service stops.

#include "monitor/reading/LiveCapture.h"

#include "monitor/MonitorTestSupport.h"
#include "monitor/http/HttpServer.h"
#include "protocol/CaptureFile.h"
#include "protocol/FrameBuild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <httplib.h>

namespace {

// Builds n words seed, seed+7, seed+14 and so on, wrapping in 16 bits. For example, 832 words from
// seed 100 end at 100 + 831·7 = 5917. Different seeds keep the calibration block and the parameter
// block apart, so a swap between them would show.
std::vector<uint16_t> Words(size_t n, uint16_t seed) {
    std::vector<uint16_t> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = uint16_t(seed + i * 7);
    return w;
}

// Decodes a whole capture held in memory by calling Next until it reports no more chunks. The
// reader's status, which says whether the bytes ended soundly, is copied out only when a pointer
// is given. This lets a caller check both the chunk count and whether the stream was cut short.
std::vector<TCaptureChunk> ReadChunks(const std::string &bytes, TCaptureStatus *status = nullptr) {
    TCaptureReader reader;
    reader.OpenMemory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    std::vector<TCaptureChunk> chunks;
    TCaptureChunk c;
    while (reader.Next(c))
        chunks.push_back(c);
    if (status)
        *status = reader.Status();
    return chunks;
}

}  // namespace

TEST(LiveCapture, AClientGetsTheModuleStateFirstThenEveryChunkAndASlowOneABoundedBacklog) {
    // The 64 KiB given here is the backlog figure that the idle client's size bound below is built
    // on.
    TLiveCapture live(64 * 1024);
    const std::vector<uint16_t> calibration = Words(832, 100), parameters = Words(32, 5);
    // The early client's first take holds exactly two chunks, so this chunk, published with no one
    // subscribed, reached no one.
    live.Publish(reinterpret_cast<const uint8_t *>("before"), 6);  // nobody listens: kept nowhere
    // One that joins before the module's state is known (after the module sent it)
    // gets it once it is.
    auto early = live.Subscribe();
    // The early client subscribed before any state existed, yet its first take must begin with the
    // state frames.
    live.SetModuleState(calibration, parameters);
    // The repeat must add nothing: the early client's capture is checked to hold exactly two
    // chunks.
    live.SetModuleState(calibration, parameters);  // only once
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(early->Take(bytes, std::chrono::milliseconds(10)));
        TCaptureStatus status;
        const auto chunks = ReadChunks(std::string(bytes.begin(), bytes.end()), &status);
        // Printing the status and the byte count tells a truncated stream apart from one with
        // extra chunks.
        ASSERT_EQ(chunks.size(), 2u) << status.Text() << " " << bytes.size();
        // Calibration comes first as an EEM frame, then the parameters as a SYS frame. This order
        // is what lets the capture decode on its own.
        EXPECT_EQ(chunks[0].bytes, BuildEemFrame(calibration));
        EXPECT_EQ(chunks[1].bytes, BuildSysFrame(parameters));
        live.Unsubscribe(early);
    }
    // This client joins after the state is known. Its first take must still start with both state
    // chunks, which is checked once the last chunk has arrived.
    auto client = live.Subscribe();
    auto idle = live.Subscribe();  // never reads
    std::vector<std::string> sent;
    std::string all;
    for (int i = 0; i < 200; ++i) {
        // Each chunk is "chunk " plus 1 to 3 digits plus 1000 letters, so 1007 to 1009 bytes. The
        // 200 chunks come to about 201 KB, more than three times the 64 KiB backlog.
        sent.push_back("chunk " + std::to_string(i) + std::string(1000, char('a' + i % 26)));
        live.Publish(reinterpret_cast<const uint8_t *>(sent.back().data()), sent.back().size());
        // Taking after every tenth publish drains about 10 KB at a time, well under the backlog,
        // so this client must never drop.
        if (i % 10 == 9) {  // a client that keeps up
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(client->Take(bytes, std::chrono::milliseconds(10)));
            all.append(bytes.begin(), bytes.end());
            if (i == 199) {
                TCaptureStatus status;
                const auto chunks = ReadChunks(all, &status);
                ASSERT_TRUE(status.Sound()) << status.Text();
                // The 200 published chunks plus the two state chunks.
                ASSERT_EQ(chunks.size(), sent.size() + 2);
                EXPECT_EQ(chunks[0].bytes, BuildEemFrame(calibration));
                EXPECT_EQ(chunks[1].bytes, BuildSysFrame(parameters));
                for (size_t k = 0; k < sent.size(); ++k)
                    EXPECT_EQ(std::string(chunks[k + 2].bytes.begin(), chunks[k + 2].bytes.end()), sent[k]);
                EXPECT_EQ(client->Dropped(), 0u);
            }
        }
    }
    // The idle client: its newest chunks within the backlog, its head whole.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(idle->Take(bytes, std::chrono::milliseconds(10)));
    // The bound is the backlog, plus about two chunks of slack, plus room for the state frames
    // (832 + 32 words are 1728 bytes before framing).
    EXPECT_LE(bytes.size(), 64u * 1024 + 2000 + 1800);
    TCaptureStatus status;
    const auto chunks = ReadChunks(std::string(bytes.begin(), bytes.end()), &status);
    ASSERT_TRUE(status.Sound()) << status.Text();
    ASSERT_GT(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes, BuildEemFrame(calibration));
    // The newest chunk must survive, so a full backlog gives up its oldest chunks first.
    EXPECT_EQ(std::string(chunks.back().bytes.begin(), chunks.back().bytes.end()), sent.back());
    // Every published chunk is either delivered or counted as dropped. For example, 62 delivered
    // (64 chunks minus the 2 state chunks) means 138 dropped.
    EXPECT_EQ(idle->Dropped() + chunks.size() - 2, sent.size());
    // At about 1 KB a chunk, no more than about 65 fit in 64 KiB, so well over 100 of the 200 must
    // be dropped.
    EXPECT_GT(idle->Dropped(), 100u);

    live.Unsubscribe(idle);
    // The early client was unsubscribed earlier, so only the reading client is left.
    EXPECT_EQ(live.Clients(), 1u);
    live.Close();
    bytes.clear();
    // After Close, Take reports false, which is how a subscriber learns that the stream is over.
    EXPECT_FALSE(client->Take(bytes, std::chrono::milliseconds(10)));
}

TEST(LiveCapture, TheServiceStreamsItOverHttpWithItsTokenAndEndsItWhenStopping) {
    TMonitorBoard board({[] {
        TModuleView v;
        v.Name = "kiln";
        return v;
    }()});
    THttpConfig config;
    config.Enabled = true;
    config.Port = FreeLoopbackPort();
    config.Token = "t0ken";
    auto server = std::make_unique<THttpServer>(config, board, "9.9");
    std::string why;
    ASSERT_TRUE(server->Start(&why)) << why;
    // The state is set before any HTTP client connects, so the streamed capture must still open
    // with it.
    board.Live("kiln")->SetModuleState(Words(832, 1), Words(32, 2));

    httplib::Client c("127.0.0.1", config.Port);
    // The 5 s read timeout is only a backstop. The stream is expected to end within 3 s, when the
    // service stops.
    c.set_read_timeout(5, 0);
    auto refused = c.Get("/modules/kiln/live.kvc");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    // With a valid token, an unknown module name gives 404.
    auto unknown = c.Get("/modules/nope/live.kvc?token=t0ken");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    std::atomic<bool> publishing{true};
    // Publishes a numbered chunk every 5 ms until told to stop, so roughly 80 frames fall within
    // the 400 ms the stream is open.
    std::thread module([&] {
        int i = 0;
        while (publishing) {
            const std::string chunk = "frame " + std::to_string(i++);
            board.Live("kiln")->Publish(reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string received;
    std::atomic<bool> stopped{false};
    // The streaming Get below has no end of its own. Closing the board and then stopping the
    // server after 400 ms is what ends it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        stopped = true;
        board.Close();
        server->Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // Returning true keeps the transfer going; the call blocks until the server ends the stream.
    auto r = c.Get("/modules/kiln/live.kvc?token=t0ken", [&](const char *data, size_t len) {
        received.append(data, len);
        return true;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The publisher is stopped and both threads are joined before the results are read, so none of
    // the threads touches shared state any more.
    publishing = false;
    module.join();
    stopper.join();
    EXPECT_LT(seconds, 3.0) << "the stream ends with the service";
    TCaptureStatus status;
    const auto chunks = ReadChunks(received, &status);
    ASSERT_GE(chunks.size(), 20u);
    EXPECT_EQ(chunks[0].bytes, BuildEemFrame(Words(832, 1)));
    EXPECT_EQ(chunks[1].bytes, BuildSysFrame(Words(32, 2)));
    // Consecutive frames, as published, in time order.
    const std::string first(chunks[2].bytes.begin(), chunks[2].bytes.end());
    // "frame " is six characters, so atoi reads the number of the first frame this client saw,
    // which depends on when it joined.
    const int n0 = std::atoi(first.c_str() + 6);
    // Every later chunk must carry the next number and a timestamp no earlier than the one before:
    // nothing skipped, nothing reordered.
    for (size_t k = 2; k < chunks.size(); ++k) {
        EXPECT_EQ(std::string(chunks[k].bytes.begin(), chunks[k].bytes.end()),
                  "frame " + std::to_string(n0 + k - 2));
        EXPECT_GE(chunks[k].micros, chunks[k - 1].micros);
    }
}
