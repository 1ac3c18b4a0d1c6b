// Receiver framing: fast-batch fragments (248-byte packets) cut from the stream
// in 512-byte reads, as the reader thread sees them. The fastest link carries
// about 1,800 samples/s, some 60 fragments/s.

#include <benchmark/benchmark.h>

#include <string>

#include "link/BtdFramer.h"
#include "link/RfstarFramer.h"

namespace {

using tarnel::Bytes;

constexpr std::size_t PACKET = 248;
constexpr std::size_t READ = 512;
constexpr int FRAMES = 1000;

Bytes btd_stream() {
  Bytes out;
  // The length field counts the 0xC5 byte pushed below as well as the packet, so it reads 249. A
  // whole frame takes 22 + 1 + 248 + 2 = 273 bytes, so 512-byte reads cut successive frames at
  // shifting offsets.
  const std::string header = "\r\n+DATA=0123456789" + std::to_string(PACKET + 1) + ",";
  for (int i = 0; i < FRAMES; ++i) {
    out.insert(out.end(), header.begin(), header.end());
    out.push_back(0xC5);
    // The cast keeps the low eight bits of i, so some packets consist wholly of '\n' (i = 10) or
    // '\r' (i = 13).
    out.insert(out.end(), PACKET, static_cast<std::uint8_t>(i));
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

Bytes rfstar_stream() {
  Bytes out;
  const std::string header = "+DATA=" + std::to_string(PACKET) + "\r";
  for (int i = 0; i < FRAMES; ++i) {
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), PACKET, static_cast<std::uint8_t>('\n'));  // line ends inside packets cost nothing
  }
  return out;
}

template <typename FramerT>
void frame_stream(benchmark::State& state, const Bytes& stream) {
  std::int64_t packets = 0;
  for (auto _ : state) {
    tarnel::FramerEvents events;
    // The total runs across iterations because kIsRate only divides it by the elapsed time. Empty
    // packets are not counted.
    events.packet = [&packets](const Bytes& p) { packets += static_cast<std::int64_t>(p.size() > 0); };
    FramerT framer(events);
    for (std::size_t at = 0; at < stream.size(); at += READ) {
      // The last read is short: 273,000 bytes of BTD stream give 533 full reads and one of 104,
      // and without the min the subspan would run past the end.
      framer.feed(tarnel::ByteView(stream).subspan(at, std::min(READ, stream.size() - at)));
    }
    benchmark::DoNotOptimize(framer.buffered());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}

// The stream is built as an argument, before the timed loop starts.
void BM_BtdFramer(benchmark::State& state) { frame_stream<tarnel::BtdFramer>(state, btd_stream()); }
void BM_RfstarFramer(benchmark::State& state) { frame_stream<tarnel::RfstarFramer>(state, rfstar_stream()); }

BENCHMARK(BM_BtdFramer);
BENCHMARK(BM_RfstarFramer);

}  // namespace

BENCHMARK_MAIN();
