// Several threads writing lines through the trace sink and the console writers: no line is split
// or mixed with another; colour changes among writes never split a sequence.
#include "platform/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Trace.h"
#include "testing/ConsoleCapture.h"
#include "testing/TraceCapture.h"

namespace {

// The thread number is read back as the single digit after "t", so kThreads must stay at 10 or
// below.
constexpr int kThreads = 6;
constexpr int kLines = 200;

// Thread t's line i: a recognisable head and a body whose length varies, some lines longer than a
// pipe's atomic write size.
std::string MakeLine(int t, int i) {
  // Every tenth line is 9000 characters long; the others run from 20 to 219. Example: t=2, i=3
  // gives 20 + (62 + 21) % 200 = 103 copies of 'c' after "t2 i3 ".
  std::size_t length = (i % 10 == 0) ? 9000 : 20 + static_cast<std::size_t>((t * 31 + i * 7) % 200);
  return "t" + std::to_string(t) + " i" + std::to_string(i) + " " + std::string(length, static_cast<char>('a' + t));
}

// Checks that `lines` hold every thread's lines whole, each thread's in its own order.
void ExpectWholeLines(const std::vector<std::string>& lines) {
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // next[t] is the index the next line from thread t must have, so a line out of its thread's
  // order, missing or duplicated fails the comparison.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_GE(line.size(), 2u);
    ASSERT_EQ(line[0], 't') << line.substr(0, 40);
    int t = line[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 40);
    ASSERT_LT(next[t], kLines);
    ASSERT_EQ(line, MakeLine(t, next[t])) << "thread " << t << " line " << next[t];
    ++next[t];
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Bytes left after the last "\n" mean that a line arrived unfinished.
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

TEST(ConsoleConcurrency, TraceLinesFromManyThreadsStayWhole) {
  TestSupport::TraceCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Trace::WriteLine goes to the TraceCapture installed above, which collects the lines checked
    // afterwards.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Platform::Trace::WriteLine(MakeLine(t, i));
    });
  }
  for (auto& thread : threads) thread.join();
  ExpectWholeLines(capture.Lines());
}

TEST(ConsoleConcurrency, DescriptorWriterLinesFromManyThreadsStayWhole) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);  // non-blocking: partial writes and EAGAIN
  std::string received;
  // Drains the pipe while the writers run; without it the writers would wait forever once the pipe
  // filled.
  std::thread reader([&received, fd = fds[0]] {
    char chunk[4096];
    for (;;) {
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got > 0) {
        received.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0) {
        return;
      } else {
        // With O_NONBLOCK an empty pipe gives -1, so the thread waits for data here instead of
        // spinning.
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, -1);
      }
    }
  });
  {
    // The writer does not own the descriptor. The block's end destroys the writer before the test
    // closes fds[1] itself.
    Platform::DescriptorWriter writer(fds[1]);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &writer] {
        for (int i = 0; i < kLines; ++i) {
          // Alternates WriteLine with Write plus its own "\n" so that both paths are exercised.
          if (i % 2 == 0) {
            writer.WriteLine(MakeLine(t, i));
          } else {
            writer.Write(MakeLine(t, i) + "\n");
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  ::close(fds[1]);
  // Joined only after the write end is closed, since the reader returns only at end of input.
  reader.join();
  ::close(fds[0]);
  ExpectWholeLines(SplitLines(received));
}

TEST(ConsoleConcurrency, ColourChangesAmongWritesStayWholeAndInOrder) {
  using Platform::ConsoleColor;
  std::string text;
  {
    // Not redirected, so colour sequences go into the captured output with the Write text between
    // them.
    TestSupport::ConsoleCapture console({}, /*redirected=*/false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          Platform::Console::SetForegroundColor(static_cast<ConsoleColor>((t + i) % 16));
          // (t*3+i)%17-1 ranges over -1 to 15, so changes back to the Default background are mixed
          // in.
          Platform::Console::SetBackgroundColor(static_cast<ConsoleColor>((t * 3 + i) % 17 - 1));
          Platform::Console::Write("t" + std::to_string(t) + ";");
        }
      });
    }
    for (auto& thread : threads) thread.join();
    text = console.Out();
    // The current colours are the ones whose sequences were written last.
    auto colorOf = [](int code) {
      const int codes[] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
      for (int i = 0; i < 16; ++i) {
        if (codes[i] == code) return static_cast<ConsoleColor>(i);
      }
      return ConsoleColor::Default;
    };
    int lastForeground = -1;
    int lastBackground = -1;
    // Walks every sequence in order. Codes 40-49 and 100 and up count as background and the rest
    // as foreground, so the last code of each remains.
    for (std::size_t i = 0; (i = text.find("\x1b[", i)) != std::string::npos; ++i) {
      const int code = std::stoi(text.substr(i + 2));
      ((code >= 40 && code <= 49) || code >= 100 ? lastBackground : lastForeground) = code;
    }
    EXPECT_EQ(Platform::Console::ForegroundColor(), colorOf(lastForeground));
    // Background codes are foreground codes plus 10, so subtracting 10 reuses the table. 49
    // becomes 39, which is not in the table and maps to Default.
    EXPECT_EQ(Platform::Console::BackgroundColor(), colorOf(lastBackground - 10));
    Platform::Console::ResetColor();
    text = console.Out();
  }
  // Every sequence is whole: ESC "[" digits "m".
  int sequences = 0;
  for (std::size_t i = 0; (i = text.find('\x1b', i)) != std::string::npos; ++i) {
    std::size_t j = i + 1;
    ASSERT_LT(j, text.size());
    ASSERT_EQ(text[j], '[');
    ++j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    ASSERT_LT(j, text.size());
    // A sequence cut by another thread's text would show a character other than a digit before
    // "m".
    ASSERT_EQ(text[j], 'm') << text.substr(i, 8);
    ++sequences;
  }
  // Each iteration wrote two sequences and ResetColor wrote one more: 6*200*2+1 = 2401.
  EXPECT_EQ(sequences, kThreads * kLines * 2 + 1);
}

}  // namespace
