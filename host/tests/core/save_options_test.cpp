// Decoding of the save dialog's options and where the dialog starts.
#include "save_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// The page nests the dialog fields under "options". The unknown "title" key is passed over without
// an error. Filters keep the order they were sent in, so index 1 is the Text filter and its
// extensions stay in sent order.
TEST(SaveOptions, DecodesTheRecordThePageSends) {
  const auto options =
      decode_save_options({{"options",
                            {{"defaultPath", "veltrane-extraction.xml"},
                             {"filters",
                              {{{"name", "XML"}, {"extensions", {"xml"}}},
                               {{"name", "Text"}, {"extensions", {"txt", "text"}}}}},
                             {"title", "ignored"}}}});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->default_path, "veltrane-extraction.xml");
  ASSERT_EQ(options->filters.size(), 2u);
  EXPECT_EQ(options->filters[1].name, "Text");
  EXPECT_THAT(options->filters[1].extensions, ElementsAre("txt", "text"));
}

// Four inputs count as absent: no "options" key, a null "options", an empty object, and explicit
// nulls for both fields. Each one decodes to no default path and no filters rather than to an
// error.
TEST(SaveOptions, MissingPartsGiveEmptyOptions) {
  for (const Json& args :
       {Json::object(), Json{{"options", nullptr}}, Json{{"options", Json::object()}},
        Json{{"options", {{"defaultPath", nullptr}, {"filters", nullptr}}}}}) {
    const auto options = decode_save_options(args);
    ASSERT_TRUE(options.has_value()) << args.dump();
    EXPECT_FALSE(options->default_path.has_value());
    EXPECT_TRUE(options->filters.empty());
  }
}

// Each row breaks one field. The error must name the command "plugin:dialog|save" and a dotted
// path to the bad field, with array indexes in brackets. For example, the number in the first
// filter's extensions is reported as "options.filters[0].extensions[1]". A top-level array is
// reported against "options".
TEST(SaveOptions, WrongTypesNameTheField) {
  struct Row {
    Json args;
    std::string field;
  };
  const Row rows[] = {
      {Json::array(), "options"},
      {Json{{"options", 1}}, "options"},
      {Json{{"options", {{"defaultPath", 3}}}}, "options.defaultPath"},
      {Json{{"options", {{"filters", "xml"}}}}, "options.filters"},
      {Json{{"options", {{"filters", {5}}}}}, "options.filters[0]"},
      {Json{{"options", {{"filters", {{{"extensions", {"xml"}}}}}}}}, "options.filters[0].name"},
      {Json{{"options", {{"filters", {{{"name", "X"}}}}}}}, "options.filters[0].extensions"},
      {Json{{"options", {{"filters", {{{"name", "X"}, {"extensions", {"a", 2}}}}}}}},
       "options.filters[0].extensions[1]"},
  };
  for (const Row& row : rows) {
    const auto options = decode_save_options(row.args);
    ASSERT_FALSE(options.has_value()) << row.args.dump();
    EXPECT_THAT(options.error(), HasSubstr("plugin:dialog|save"));
    EXPECT_THAT(options.error(), HasSubstr("argument " + row.field + ":"));
  }
}

// The folder probe here is a stub that treats only "/home/u/Documents" as an existing folder. So
// whether a whole default path counts as a folder or as a file name is decided by this lambda
// alone.
TEST(SaveDialogPlan, FollowsTheDefaultPath) {
  const auto folders = [](const std::string& path) { return path == "/home/u/Documents"; };
  struct Row {
    std::optional<std::string> default_path;
    std::optional<std::string> folder;
    std::string name;
  };
  // No path, or an empty one, gives neither a folder nor a name. A bare name keeps no folder. A
  // path with "/" splits at the last one, and "/result.xml" keeps "/" as its folder. An existing
  // folder becomes the folder with an empty name. A trailing "/" leaves the part before it as the
  // folder.
  const Row rows[] = {
      {std::nullopt, std::nullopt, ""},
      {"", std::nullopt, ""},
      {"veltrane-ready.xml", std::nullopt, "veltrane-ready.xml"},
      {"/home/u/out/result.xml", "/home/u/out", "result.xml"},
      {"/home/u/Documents", "/home/u/Documents", ""},
      {"/result.xml", "/", "result.xml"},
      {"/home/u/new/", "/home/u/new", ""},
  };
  for (const Row& row : rows) {
    const SaveDialogPlan start = plan_save_dialog_start(row.default_path, folders);
    EXPECT_EQ(start.folder, row.folder) << row.default_path.value_or("<none>");
    EXPECT_EQ(start.file_name, row.name) << row.default_path.value_or("<none>");
  }
}

// The probe sets asked if it is ever called, which shows that a path with no "/" is taken as a
// file name without any folder check. The overload that takes only a path checks the real file
// system instead.
TEST(SaveDialogPlan, ABareNameNeverAsksTheFileSystem) {
  bool asked = false;
  plan_save_dialog_start("tmp", [&asked](const std::string&) { return asked = true; });
  EXPECT_FALSE(asked);
  // The real file system: "/" is a folder.
  EXPECT_EQ(plan_save_dialog_start("/").folder, "/");
}

// StartFolders holds last saved, documents and home, in that order. When the default path has no
// folder part, the plan takes the first of these that is set and exists.
TEST(SaveDialogPlan, WithoutAFolderInTheDefaultPathItStartsInTheLastSavedThenDocumentsThenHome) {
  const StartFolders all{"/home/u/out", "/home/u/Documents", "/home/u"};
  struct Row {
    const char* name;
    std::optional<std::string> default_path;
    StartFolders folders;
    std::vector<std::string> existing;
    std::optional<std::string> folder;
    std::string file_name;
  };
  // When none of the three folders exists, no folder is chosen but the name is kept. A default
  // path with its own folder part keeps that folder even though "/srv/x" is not in the existing
  // list.
  const Row rows[] = {
      {"last saved first",
       "veltrane-ready.xml",
       all,
       {"/home/u/out", "/home/u/Documents", "/home/u"},
       "/home/u/out",
       "veltrane-ready.xml"},
      {"nothing saved yet",
       "veltrane-ready.xml",
       {std::nullopt, "/home/u/Documents", "/home/u"},
       {"/home/u/Documents", "/home/u"},
       "/home/u/Documents",
       "veltrane-ready.xml"},
      {"last saved folder gone",
       "a.xml",
       all,
       {"/home/u/Documents", "/home/u"},
       "/home/u/Documents",
       "a.xml"},
      {"no documents folder set",
       "a.xml",
       {std::nullopt, std::nullopt, "/home/u"},
       {"/home/u"},
       "/home/u",
       "a.xml"},
      {"documents folder missing",
       "a.xml",
       {std::nullopt, "/home/u/Documents", "/home/u"},
       {"/home/u"},
       "/home/u",
       "a.xml"},
      {"no name at all", std::nullopt, all, {"/home/u"}, "/home/u", ""},
      {"nothing exists", "a.xml", all, {}, std::nullopt, "a.xml"},
      // A default path with a folder part keeps its own folder.
      {"folder in the default path", "/srv/x/a.xml", all, {"/home/u/out"}, "/srv/x", "a.xml"},
      {"existing folder as default path", "/home/u/out", all, {"/home/u/out"}, "/home/u/out", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Existence is answered only from the row's list, so each row fixes which of the candidate
    // folders are present.
    const auto exists = [&row](const std::string& path) {
      return std::find(row.existing.begin(), row.existing.end(), path) != row.existing.end();
    };
    const SaveDialogPlan start = plan_save_dialog_start(row.default_path, row.folders, exists);
    EXPECT_EQ(start.folder, row.folder);
    EXPECT_EQ(start.file_name, row.file_name);
  }
}

}  // namespace
}  // namespace veltrane
