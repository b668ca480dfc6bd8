// Model-based test of writing: seeded random sequences of Write, SetLength, Seek and reads on several
// streams of a fixture, checked step by step against plain byte vectors, each run ended by
// disposing the streams, by disposing only the root, or by dropping the streams undisposed. The file
// is then reopened read-only: every stream must equal its model and the structure checker must pass.
#include "storage/CfbStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileChecker.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ReadOnlyView.h"
#include "testing/SparseStream.h"

namespace {

using Platform::Bytes;
using TestSupport::CompoundFileWriter;
using TestSupport::ReadOnlyView;

// Each run has 70 random steps; 22000 bounds both set lengths and the end of writes.
constexpr int kSteps = 70;
constexpr int64_t kMaxLength = 22000;

Bytes Pattern(size_t size, uint8_t salt) {
  Bytes bytes(size);
  // Each value is (i * 37 + salt * 5 + 3) % 251 + 1, so it lies in 1 to 251 and is never zero;
  // with i = 0 and salt = 1 the byte is 9. Written data therefore cannot pass for zero fill.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 37 + salt * 5 + 3) % 251 + 1);
  return bytes;
}

// RunSeeds picks the ending as seed % 3, so the three values line up with 0, 1 and 2.
enum class Ending { DisposeStreams, RootOnly, DropStreams };

struct Fixture {
  std::function<CompoundFileWriter()> build;
  std::vector<std::string> changed;  // paths ("Sub/C") of the streams the run changes
  bool sparse = false;
  // The FAT must have grown beyond the header's 109 sectors by the end of every run; the first
  // stream grows by 8000 bytes before the random steps so that it does.
  bool fatGrows = false;
};

// Recurses into storages with a trailing slash, so stream C of storage Sub becomes "Sub/C";
// storages add no model entry themselves.
void Collect(const CompoundFileWriter::Node& node, const std::string& prefix, std::map<std::string, Bytes>& model) {
  for (const CompoundFileWriter::Node& child : node.Children()) {
    const std::string path = prefix + child.Name();
    if (child.IsStream()) {
      model[path] = child.Content();
    } else {
      Collect(child, path + "/", model);
    }
  }
}

std::shared_ptr<Cfb::CfbStream> OpenPath(const std::shared_ptr<Cfb::RootStorage>& root, const std::string& path) {
  std::shared_ptr<const Cfb::Storage> storage = root;
  std::string rest = path;
  // Opens each segment before a slash as a storage, and the last segment as a stream.
  for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
    storage = storage->OpenStorage(rest.substr(0, slash));
  }
  return storage->OpenStream(rest);
}

Bytes ReadAll(Platform::Stream& stream) {
  stream.SetPosition(0);
  Platform::MemoryStream sink;
  // Copies in 777-byte pieces, which match no sector size, so the copy crosses sector boundaries.
  // It also moves the position, which callers restore.
  stream.CopyTo(sink, 777);
  return sink.ToArray();
}

// A length that often lands near the sector sizes and the 4096-byte cut-off.
int64_t PickLength(std::mt19937_64& random, int64_t current) {
  // The cases are: under 200 bytes; 3996 to 4195, across the cut-off; anywhere below the cut-off;
  // growth of up to 5999 capped at 22000; shrinking by up to 2999 but not below 0; anywhere below
  // 22000.
  switch (random() % 6) {
    case 0: return static_cast<int64_t>(random() % 200);
    case 1: return 4096 - 100 + static_cast<int64_t>(random() % 200);
    case 2: return static_cast<int64_t>(random() % 4096);
    case 3: return std::min<int64_t>(kMaxLength, current + static_cast<int64_t>(random() % 6000));
    case 4: return std::max<int64_t>(0, current - static_cast<int64_t>(random() % 3000));
    default: return static_cast<int64_t>(random() % kMaxLength);
  }
}

void Run(const Fixture& fixture, uint64_t seed, Ending ending) {
  const CompoundFileWriter writer = fixture.build();
  std::map<std::string, Bytes> model;
  // The model holds every stream of the fixture, so streams that are never opened are checked
  // after reopening too.
  Collect(writer.Root(), "", model);
  std::shared_ptr<Platform::Stream> file;
  if (fixture.sparse) {
    file = std::make_shared<TestSupport::SparseStream>();
  } else {
    file = std::make_shared<Platform::MemoryStream>();
  }
  writer.WriteTo(*file);

  std::mt19937_64 random(seed);
  std::ostringstream log;
  auto root = Cfb::RootStorage::Open(file, Cfb::StorageModeFlags::LeaveOpen);
  std::vector<std::shared_ptr<Cfb::CfbStream>> streams;
  std::vector<int64_t> positions(fixture.changed.size(), 0);
  for (const std::string& path : fixture.changed) streams.push_back(OpenPath(root, path));
  if (fixture.fatGrows) {
    Bytes& content = model[fixture.changed[0]];
    // The 8000 zero bytes are added to both the model and the stream before any random step.
    content.resize(content.size() + 8000, 0);
    streams[0]->SetLength(static_cast<int64_t>(content.size()));
  }

  for (int step = 0; step < kSteps; ++step) {
    const size_t which = random() % streams.size();
    Cfb::CfbStream& stream = *streams[which];
    Bytes& content = model[fixture.changed[which]];
    int64_t& position = positions[which];
    // Values 0 to 4 write, 5 and 6 set the length, 7 and 8 seek, and 9 reads everything.
    const unsigned op = static_cast<unsigned>(random() % 10);
    if (op < 5) {
      // One write in three is up to 4999 bytes; the rest are under 300.
      const size_t count = static_cast<size_t>(random() % 3 == 0 ? random() % 5000 : random() % 300);
      // A write that would end past 22000 rewinds to 0 first, keeping every length within the cap.
      if (position + static_cast<int64_t>(count) > kMaxLength) {
        position = 0;
        stream.SetPosition(0);
      }
      const Bytes data = Pattern(count, static_cast<uint8_t>(random()));
      log << "#" << step << " " << fixture.changed[which] << ": write " << count << " at " << position << "\n";
      stream.Write(data);
      if (!data.empty()) {
        // A write past the end zero-fills the gap: with a length of 100, position 150 and 10
        // bytes, the model grows to 160 and bytes 100 to 149 stay zero.
        if (content.size() < static_cast<size_t>(position) + count) content.resize(static_cast<size_t>(position) + count, 0);
        std::copy(data.begin(), data.end(), content.begin() + position);
        position += static_cast<int64_t>(count);
      }
    } else if (op < 7) {
      const int64_t length = PickLength(random, static_cast<int64_t>(content.size()));
      log << "#" << step << " " << fixture.changed[which] << ": set length " << length << "\n";
      stream.SetLength(length);
      // The model position is left alone, so after shrinking it may lie past the end.
      content.resize(static_cast<size_t>(length), 0);
    } else if (op < 9) {
      // A seek may land up to 2999 bytes past the end, which streams allow.
      position = static_cast<int64_t>(random() % (content.size() + 3000));
      log << "#" << step << " " << fixture.changed[which] << ": seek " << position << "\n";
      stream.SetPosition(position);
    } else {
      log << "#" << step << " " << fixture.changed[which] << ": read all\n";
      ASSERT_EQ(ReadAll(stream), content) << log.str();
      // ReadAll moved the position, so the modelled one is restored.
      stream.SetPosition(position);
    }
    // After every step, length and position must match the model, and the log names the steps that
    // led there.
    ASSERT_EQ(stream.Length(), static_cast<int64_t>(content.size())) << log.str();
    ASSERT_EQ(stream.Position(), position) << log.str();
  }

  if (fixture.fatGrows) {
    // With the run's growth, the FAT must have passed 109 sectors and needed exactly one DIFAT
    // sector.
    EXPECT_GT(root->Context().FileHeader().FatSectorTotal, 109u);
    EXPECT_EQ(root->Context().FileHeader().DifatSectorTotal, 1u);
  }
  switch (ending) {
    case Ending::DisposeStreams:
      for (auto& stream : streams) stream->Dispose();
      root->Dispose();
      break;
    case Ending::RootOnly:
      root->Dispose();
      break;
    // Clearing the vector destroys the streams first, so their changed entries reach the file
    // through the destructor path before the root writes them.
    case Ending::DropStreams:
      streams.clear();
      root->Dispose();
      break;
  }
  // In the other endings the streams are destroyed only after the root has closed, where they must
  // do no I/O.
  streams.clear();
  root.reset();

  // The file is reopened read-only, so verification reads exactly what the run left behind.
  auto reopened = Cfb::RootStorage::Open(std::make_shared<ReadOnlyView>(*file), Cfb::StorageModeFlags::LeaveOpen);
  for (const auto& [path, expected] : model) {
    ASSERT_EQ(ReadAll(*OpenPath(reopened, path)), expected) << path << "\n" << log.str();
  }
  const std::vector<std::string> problems = TestSupport::CheckCompoundFile(*file, /*expectTrimmed=*/true);
  ASSERT_TRUE(problems.empty()) << TestSupport::Describe(problems) << log.str();
}

void RunSeeds(const Fixture& fixture) {
  // Seeds 1 to 6 give endings 1, 2, 0, 1, 2, 0, so each ending runs twice.
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const Ending ending = static_cast<Ending>(seed % 3);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", ending " << static_cast<int>(ending));
    Run(fixture, seed, ending);
    // Stops at the first fatal failure so the trace and log describe that run alone.
    if (testing::Test::HasFatalFailure()) return;
  }
}

CompoundFileWriter Mixed(int version) {
  CompoundFileWriter writer(version);
  // Version 4 files use shuffled placement with seed 11.
  if (version == 4) writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 11);
  writer.Root().AddStream("A", Pattern(300, 1));
  writer.Root().AddStream("B", Pattern(5000, 2));
  auto& sub = writer.Root().AddStorage("Sub");
  // C starts at 4090, just under the cut-off, so small writes move it across; B starts above the
  // cut-off and D starts empty.
  sub.AddStream("C", Pattern(4090, 3));
  sub.AddStream("D", {});
  // These streams are never opened by the run, yet they must read back unchanged after reopening.
  writer.Root().AddStream("Untouched", Pattern(1000, 4));
  writer.Root().AddStream("UntouchedBig", Pattern(7000, 5));
  return writer;
}

TEST(CfbStreamModel, Version3StreamsOfEveryKind) { RunSeeds({[] { return Mixed(3); }, {"A", "B", "Sub/C", "Sub/D"}}); }

TEST(CfbStreamModel, Version4ShuffledStreams) { RunSeeds({[] { return Mixed(4); }, {"A", "B", "Sub/C", "Sub/D"}}); }

TEST(CfbStreamModel, AFileWithoutAMiniStream) {
  RunSeeds({[] {
              CompoundFileWriter writer(3);
              writer.Root().AddStream("A", Pattern(5000, 1));
              writer.Root().AddStream("B", {});
              writer.Root().AddStream("C", Pattern(6000, 2));
              return writer;
            },
            {"A", "B", "C"}});
}

TEST(CfbStreamModel, AFileWithAShortLastSector) {
  RunSeeds({[] {
              CompoundFileWriter writer(3);
              writer.SetPartialLastSector(true);
              writer.Root().AddStream("A", Pattern(100, 1));
              writer.Root().AddStream("B", Pattern(5000, 2));
              return writer;
            },
            {"A", "B"}});
}

TEST(CfbStreamModel, AFullFatGrowsByFatAndDifatSectors) {
  // The 109 FAT sectors of the header are full: growing the data adds FAT and DIFAT sectors.
  RunSeeds({[] {
              CompoundFileWriter writer(3);
              writer.SetGapSectors(109 * 128 - 109 - 1 - 10);
              writer.Root().AddStream("A", Pattern(5000, 1));
              writer.Root().AddStream("B", {});
              return writer;
            },
            {"A", "B"},
            /*sparse=*/true,
            /*fatGrows=*/true});
}

}  // namespace
