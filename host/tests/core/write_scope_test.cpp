// The file write scope: exact files admitted by the dialog, denials, and the table's scope.
#include "write_scope.h"

#include <gtest/gtest.h>

#include <thread>

namespace veltrane {
namespace {

using Json = nlohmann::json;

// With an empty table, only paths added by allow_exact pass. "." parts and doubled "/" match the
// same file, but ".." is not resolved. A trailing "/", a relative or empty path, a change of
// letter case, or a prefix or extension of the name does not match.
TEST(FileWriteScope, StartsEmptyAndAdmitsExactlyTheChosenFiles) {
  const ScopeLists empty;
  FileWriteScope scope(&empty);
  EXPECT_FALSE(scope.is_allowed("/home/u/a.xml"));
  scope.allow_exact("/home/u/a.xml");
  struct Row {
    const char* path;
    bool allowed;
  };
  const Row rows[] = {{"/home/u/a.xml", true},
                      {"/home/u/./a.xml", true},
                      {"/home/u//a.xml", true},
                      {"/home/x/../u/a.xml", false},
                      {"/home/u/a.xml/", false},
                      {"/home/u/a.xm", false},
                      {"/home/u/A.xml", false},
                      {"/home/u", false},
                      {"/home/u/a.xml2", false},
                      {"a.xml", false},
                      {"", false}};
  for (const Row& row : rows) EXPECT_EQ(scope.is_allowed(row.path), row.allowed) << row.path;
}

// A table pattern admits "/data/x.txt". Once a path is denied, neither its exact form nor a "."
// variant passes, and a denial in the table outranks an exact allowance.
TEST(FileWriteScope, ADenialWinsOverEveryAllowance) {
  ScopeLists table;
  table.allowed = {Json{{"path", "/data/*"}}};
  FileWriteScope scope(&table);
  EXPECT_TRUE(scope.is_allowed("/data/x.txt"));
  scope.allow_exact("/data/y.txt");
  scope.deny_exact("/data/y.txt");
  EXPECT_FALSE(scope.is_allowed("/data/y.txt"));
  EXPECT_FALSE(scope.is_allowed("/data/./y.txt"));

  ScopeLists denying;
  denying.denied = {Json{{"path", "/secret/*"}}};
  FileWriteScope guarded(&denying);
  guarded.allow_exact("/secret/key");
  EXPECT_FALSE(guarded.is_allowed("/secret/key"));
}

// A null table pointer means there are no table entries at all, and it is not an error.
TEST(FileWriteScope, WithoutATableScopeOnlyTheChosenFilesPass) {
  FileWriteScope scope(nullptr);
  EXPECT_FALSE(scope.is_allowed("/tmp/a"));
  scope.allow_exact("/tmp/a");
  EXPECT_TRUE(scope.is_allowed("/tmp/a"));
}

// Four threads each add and check 200 distinct paths at the same time. Every check made right
// after its own add must pass, and the last path added by thread 3 is still present after all
// threads are joined.
TEST(FileWriteScope, AddingAndCheckingFromManyThreadsIsSafe) {
  FileWriteScope scope;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&scope, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string path = "/tmp/" + std::to_string(t) + "-" + std::to_string(i);
        scope.allow_exact(path);
        EXPECT_TRUE(scope.is_allowed(path));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(scope.is_allowed("/tmp/3-199"));
}

}  // namespace
}  // namespace veltrane
