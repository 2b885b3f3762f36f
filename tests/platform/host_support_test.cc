// What hosts use of the platform: child processes (arguments reach the
// child as they were given, exit codes come back, failures to start are told
// apart), temporary files and read-only mapped files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"

namespace {

// Checks what hosts need from the platform: quoting an argument list into one Windows command
// line, running a child for its exit code, creating temporary files and mapping files for reading.
// Failures come back as -1, an empty path or false, and the tests also look for a message. The
// mapping test gets its scratch file from CreateTemporaryFile and deletes it itself.
TEST(QuoteCommandLine, KeepsEachArgumentWhole) {
  struct Case {
    std::vector<std::string> argv;
    const char* line;
  };
  const Case cases[] = {
      {{"scanhost.exe", "--passes", "1"}, "scanhost.exe --passes 1"},
      {{"C:\\Program Files\\scanhost.exe"}, "\"C:\\Program Files\\scanhost.exe\""},
      {{"a", ""}, "a \"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      // Backslashes stand for themselves except before a quote.
      {{"C:\\day\\"}, "C:\\day\\"},
      {{"C:\\my day\\"}, "\"C:\\my day\\\\\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::QuoteCommandLine(c.argv), c.line) << c.line;
  }
}

#ifdef _WIN32
TEST(RunChildProcess, GivesTheChildsExitCode) {
  const std::string shell =
      std::string(getenv("SystemRoot") ? getenv("SystemRoot") : "C:\\windows") +
      "\\system32\\cmd.exe";
  for (const int code : {0, 3, 42}) {
    std::string error;
    EXPECT_EQ(platform::RunChildProcess({shell, "/c", "exit " + std::to_string(code)}, &error),
              code)
        << error;
  }
}

TEST(RunChildProcess, AProgramThatCannotStartIsNotAnExitCode) {
  std::string error;
  EXPECT_EQ(platform::RunChildProcess({"C:\\nonexistent\\scanhost.exe"}, &error), -1);
  EXPECT_NE(error.find("nonexistent"), std::string::npos) << error;
}
#else
TEST(RunChildProcess, GivesTheChildsExitCodeAndArguments) {
  struct Case {
    std::vector<std::string> argv;
    int code;
  };
  // A child ended by a signal gives 128 plus the signal's number, 143 for SIGTERM. With sh -c the
  // first argument after the script becomes $0, so the tested ones start at $1; a shell in between
  // would expand the * to file names.
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},
      // No shell in between: blanks, quotes and empty arguments arrive as they are.
      {{"/bin/sh", "-c", "[ \"$1\" = 'a b\"c' ] && [ -z \"$2\" ] && [ $# -eq 2 ]", "sh", "a b\"c",
        ""},
       0},
      {{"/bin/sh", "-c", "[ \"$1\" = '*' ]", "sh", "*"}, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    // argv[2] is the script, so a new case needs at least three arguments.
    EXPECT_EQ(platform::RunChildProcess(c.argv, &error), c.code) << c.argv[2] << ": " << error;
  }
}

TEST(RunChildProcess, AProgramThatCannotStartIsNotAnExitCode) {
  std::string error;
  EXPECT_EQ(platform::RunChildProcess({"/nonexistent/scanhost"}, &error), -1);
  EXPECT_NE(error.find("/nonexistent/scanhost"), std::string::npos) << error;
  // Cleared so that the text of the failure above cannot pass for this one's.
  error.clear();
  EXPECT_EQ(platform::RunChildProcess({}, &error), -1);
  EXPECT_FALSE(error.empty());
}

#endif

TEST(CreateTemporaryFile, MakesANewEmptyFileEachTime) {
  std::string error;
  const std::string first = platform::CreateTemporaryFile("vonmar-test-", &error);
  const std::string second = platform::CreateTemporaryFile("vonmar-test-", &error);
  ASSERT_FALSE(first.empty()) << error;
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE((info.st_mode & S_IFMT) == S_IFREG);
    EXPECT_EQ(info.st_size, 0);
#ifndef _WIN32
    EXPECT_NE(path.find("vonmar-test-"), std::string::npos) << path;  // Windows keeps 3 letters
#endif
    std::remove(path.c_str());
  }
}

#ifndef _WIN32
TEST(CreateTemporaryFile, SaysWhyWhenTheFolderIsMissing) {
  const char* kept = getenv("TMPDIR");
  // Copied, since setenv may invalidate what getenv returned; kept is only compared with null from
  // here on.
  const std::string saved = kept != nullptr ? kept : "";
  setenv("TMPDIR", "/nonexistent-folder", 1);
  std::string error;
  const std::string path = platform::CreateTemporaryFile("vonmar-test-", &error);
  if (kept != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(path, "");
  EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos) << error;
}
#endif

TEST(MappedFile, GivesTheFilesBytesAndRefusesWhatIsNoFile) {
  std::string error;
  // Holds the path of a file, which each case rewrites.
  const std::string folder = platform::CreateTemporaryFile("vonmar-map-", &error);
  ASSERT_FALSE(folder.empty()) << error;
  // The length covers the twelve bytes written out and the literal's closing NUL; without it the
  // string would end at the first NUL.
  const std::string bytes("line\n\0\xff last", 13);
  struct Case {
    const char* name;
    std::string content;
  };
  // mmap refuses a length of zero, so an empty file is a case of its own; 4097 is one byte over a
  // 4096-byte page.
  const Case cases[] = {
      {"empty", ""}, {"bytes", bytes}, {"a page and more", std::string(4097, 'x')}};
  for (const Case& c : cases) {
    std::FILE* file = std::fopen(folder.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(c.content.data(), 1, c.content.size(), file);
    std::fclose(file);
    platform::MappedFile mapped;
    ASSERT_TRUE(mapped.Open(folder.c_str(), &error)) << c.name << ": " << error;
    EXPECT_EQ(mapped.bytes(), c.content) << c.name;
  }
  std::remove(folder.c_str());
  platform::MappedFile missing, directory;
  EXPECT_FALSE(missing.Open(folder.c_str(), &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // On POSIX a directory can be opened for reading, so a successful open alone does not show that
  // the path is a file.
  EXPECT_FALSE(directory.Open(".", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(directory.bytes().size(), 0u);
}

}  // namespace
