// The checked file object and the file-name rules: project folder, output
// folder, batch prefix, integrity check and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/file_object.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so comparisons see the bytes exactly as they are on disk. A file that
// cannot be opened gives an empty string, so only a non-empty expected text also proves that the
// file exists.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives each test its own folder tree and one shared wrapper, f_. The naming rules under test live
// in process-wide variables (path_prefix, output_folder, output_folder_set, batch_prefix_on,
// batch_run_number), so a test may set them freely and TearDown puts them back for the next one.
class FileObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_dir_ = fs::current_path();
    // The process id and test name keep parallel runs apart. Tests also put the tag into bare file
    // names, so that a file of that name is not found by chance in the working directory.
    tag_ = std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("wadro_file_object_" + tag_);
    fs::remove_all(dir_);
    project_ = dir_ / "project";
    fs::create_directories(project_);
  }
  void TearDown() override {
    // Comes first so that the stream is closed before its folder is deleted. Closing an already
    // closed object is silent, so a test may leave f_ in either state.
    file_close(f_);
    EXPECT_EQ(fs::current_path(), start_dir_);  // the working directory never changes
    // A prefix or output folder left over from one test would change where the names of the next
    // test resolve.
    path_prefix.clear();
    output_folder.clear();
    output_folder_set = 0;
    batch_prefix_on = 0;
    batch_run_number = 0;
    // Touches dir_ itself, not its subfolders; a test that locks a subfolder unlocks it again on
    // its own.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    // With an error code, a failed cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void use_project_folder() {
    std::string text = project_.string();  // no trailing separator: one is added
    // The call writes the completed text back into its argument as well as into path_prefix, so
    // both are checked: ".../project" becomes ".../project/".
    set_path_prefix(text);
    EXPECT_EQ(text, project_.string() + "/");
    EXPECT_EQ(path_prefix, project_.string() + "/");
  }
  // Creates missing parent folders first. The temporary stream is destroyed at the end of its
  // statement, so the content is on disk when the function returns.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Must be paired with end_capture before the next capture starts, since gtest allows one stdout
  // capturer at a time.
  static void begin_capture() { ::testing::internal::CaptureStdout(); }
  static std::string end_capture() {
    // Pushes text still held in the stdio buffer to the redirected output before it is read back.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // project_ lies inside dir_, which leaves room for files that are outside the project folder but
  // still removed at the end.
  fs::path start_dir_, dir_, project_;
  std::string tag_;
  file_object f_;
};

// A refused call must not touch an object that is already open: stream, check copy, name and mode
// all stay those of the first open.
TEST_F(FileObjectTest, BadModeAndEmptyNameLeaveObjectUnchanged) {
  const fs::path first = dir_ / "first.txt";
  write(first, "x");
  ASSERT_TRUE(file_open(f_, first.string(), "r"));
  std::FILE* stream = f_.file;
  // Silence shows that mode and name are checked before the open object is dealt with; otherwise
  // the warning about a previous file not closed would appear.
  begin_capture();
  EXPECT_FALSE(file_open(f_, first.string(), "x"));
  EXPECT_FALSE(file_open(f_, first.string(), ""));
  EXPECT_FALSE(file_open(f_, "", "r"));
  EXPECT_EQ(end_capture(), "");
  EXPECT_EQ(f_.file, stream);
  EXPECT_EQ(f_.check, stream);
  EXPECT_EQ(f_.name, first.string());
  EXPECT_EQ(f_.mode, "r");

  // The same refusal on an object that was never opened leaves it empty, with no trace of the
  // attempted name.
  file_object closed;
  EXPECT_FALSE(file_open(closed, "", "w"));
  EXPECT_EQ(closed.file, nullptr);
  EXPECT_EQ(closed.name, "");
}

TEST_F(FileObjectTest, ReadingLooksUnchangedThenUnderProjectFolder) {
  use_project_folder();
  // Exists in the project folder only, so an open by the bare name has to go on from the unchanged
  // name to the prefixed one.
  const std::string bare = "only_in_project_" + tag_ + ".txt";
  write(project_ / bare, "data");
  write(project_ / "maps" / "my elev.asc", "grid");

  struct { std::string given; fs::path found; } cases[] = {
      {bare, project_ / bare},
      {"\"maps/my elev.asc\"", project_ / "maps" / "my elev.asc"},  // quoted, with a blank
      {"maps\\my elev.asc", project_ / "maps" / "my elev.asc"},     // '\' is a separator
      {(project_ / bare).string(), project_ / bare},                // found unchanged first
  };
  batch_prefix_on = 1;  // reading never adds the run-number prefix
  batch_run_number = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_TRUE(file_open(f_, c.given, "r"));
    // Compared as paths, so a doubled separator would not count as a difference.
    EXPECT_EQ(fs::path(f_.name), c.found);
    file_close(f_);
  }

  // An output folder does not hide the project folder's inputs.
  set_output_dir(project_.string() + "/results");
  ASSERT_TRUE(file_open(f_, bare, "r"));
  // Compared as text this time: the prefix with its one slash, followed by the bare name.
  EXPECT_EQ(f_.name, project_.string() + "/" + bare);
  file_close(f_);

  begin_capture();
  EXPECT_FALSE(file_open(f_, "missing_" + tag_ + ".txt", "r"));
  // Printed once neither the name as given nor the prefixed name leads to a file.
  EXPECT_EQ(end_capture(), "Error getting new filename from missing_" + tag_ + ".txt\n");
  EXPECT_EQ(f_.file, nullptr);
}

TEST_F(FileObjectTest, BatchRunPrefixGoesBeforeTheFileName) {
  use_project_folder();
  // Made beforehand so that the second case depends on the naming alone and not on a folder being
  // created.
  fs::create_directories(project_ / "out");
  batch_prefix_on = 1;
  // The run number is padded to four digits, 7 giving "0007_", while 12345 keeps all five. It goes
  // after the last separator, whichever slash was written, and quotes are dropped first so that
  // they do not end up inside the name.
  struct { int run; std::string given; fs::path written; } cases[] = {
      {7, "hyd.out", project_ / "0007_hyd.out"},
      {7, "out\\hyd.out", project_ / "out" / "0007_hyd.out"},
      {12345, "\"my hyd.out\"", project_ / "12345_my hyd.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    batch_run_number = c.run;
    ASSERT_TRUE(file_open(f_, c.given, "w"));
    EXPECT_EQ(fs::path(f_.name), c.written);
    EXPECT_EQ(f_.mode, "w");
    std::fputs("written", f_.file);
    file_close(f_);
    // Read after the close, because the text may sit in the stream's buffer until then.
    EXPECT_EQ(read_bytes(c.written), "written");
  }
}

TEST_F(FileObjectTest, OutputFolderIsCreatedAndMadeRelative) {
  use_project_folder();
  // Only records the folder, with a slash added, and sets the flag. The directory is created by
  // the first open for writing, which is why it must still be missing below.
  set_output_dir(project_.string() + "/results");
  EXPECT_EQ(output_folder, project_.string() + "/results/");
  EXPECT_EQ(output_folder_set, 1);
  ASSERT_FALSE(fs::exists(project_ / "results"));

  ASSERT_TRUE(file_open(f_, "sum.out", "w"));
  EXPECT_TRUE(fs::is_directory(project_ / "results"));
  EXPECT_EQ(fs::path(f_.name), project_ / "results" / "sum.out");
  // The first write cuts the project prefix off the stored folder: ".../project/results/" less
  // ".../project/" leaves "results/".
  EXPECT_EQ(output_folder, "results/");
  file_close(f_);

  // Later writes use the relative folder.
  ASSERT_TRUE(file_open(f_, "a.out", "a"));
  // The prefix is put before the shortened folder again, so appending lands in the same place as
  // the first write.
  EXPECT_EQ(fs::path(f_.name), project_ / "results" / "a.out");
}

TEST_F(FileObjectTest, OutputFolderOutsideThePrefixIsCreatedToo) {
  struct folder_case {
    bool with_project;    // a project folder is set
    std::string folder;   // the OUTPUT_FOLDER value
    fs::path written;     // where sum.out lands
  };
  const std::vector<folder_case> cases = {
      {true, "rel_out", project_ / "rel_out" / "sum.out"},                 // relative to the project
      {true, (dir_ / "elsewhere").string(), dir_ / "elsewhere" / "sum.out"},  // absolute, outside it
      {false, (dir_ / "no_project").string(), dir_ / "no_project" / "sum.out"},
  };
  for (const folder_case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The prefix is global and the earlier cases set it, so it is cleared each time for the case
    // without a project.
    path_prefix.clear();
    if (c.with_project) use_project_folder();
    set_output_dir(c.folder);
    // A folder that already existed would prove nothing about its creation.
    ASSERT_FALSE(fs::exists(c.written.parent_path()));
    begin_capture();
    ASSERT_TRUE(file_open(f_, "sum.out", "w"));
    // Falling back to the project folder prints a message, so silence shows that the requested
    // folder was really used.
    EXPECT_EQ(end_capture(), "");
    EXPECT_EQ(fs::path(f_.name), c.written);
    file_close(f_);
    EXPECT_TRUE(fs::exists(c.written));
  }
}

TEST_F(FileObjectTest, UncreatableOutputFolderFallsBackToProjectFolder) {
  use_project_folder();
  write(project_ / "plain_file", "not a folder");
  // Creation adds one level only, so a missing parent is a failure, and so is a parent that is a
  // plain file.
  std::vector<std::string> folders = {project_.string() + "/no_parent/results",
                                      project_.string() + "/plain_file/results"};
  if (::geteuid() != 0) {  // permissions do not bind the superuser
    fs::create_directories(project_ / "locked");
    // Readable and searchable but not writable, so no subfolder can be made in it.
    fs::permissions(project_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    folders.push_back(project_.string() + "/locked/results");
  }
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    set_output_dir(folder);
    begin_capture();
    ASSERT_TRUE(file_open(f_, "sum.out", "w"));
    std::string console = end_capture();
    EXPECT_NE(console.find("unable to create the output folder " + folder), std::string::npos) << console;
    EXPECT_EQ(fs::path(f_.name), project_ / "sum.out");
    // The failed folder is forgotten, so the message belongs to the first write and set_output_dir
    // is needed again for each case.
    EXPECT_EQ(output_folder, "");
    file_close(f_);
  }
  std::error_code ec;
  // Restores write permission. The error code absorbs the case of the superuser, for whom the
  // folder was never made.
  fs::permissions(project_ / "locked", fs::perms::owner_all, fs::perm_options::add, ec);
}

TEST_F(FileObjectTest, CorruptPointerReportedAndOperationGoesOn) {
  const fs::path path = dir_ / "c.txt";
  ASSERT_TRUE(file_open(f_, path.string(), "w"));
  std::fputs("kept", f_.file);
  // Only its address is used, as a value that differs from the real stream pointer.
  int stray = 0;
  f_.check = reinterpret_cast<std::FILE*>(&stray);  // a stray write hit the copy
  const std::string message = "\n\n\nError with the file " + path.string() + ". The file pointer is corrupt.\n\n\n\n";
  begin_capture();
  // When the two pointers disagree, the file member is the one that gets closed; the check copy
  // serves for comparison only.
  file_close(f_);
  EXPECT_EQ(end_capture(), message);
  EXPECT_EQ(f_.file, nullptr);
  EXPECT_EQ(f_.check, nullptr);
  EXPECT_EQ(f_.name, "");
  EXPECT_EQ(read_bytes(path), "kept");  // the stream was closed

  // A closed wrapper with a damaged copy: file_close reports it, the
  // checked close does nothing, an open reports it and goes on.
  f_.name = "old.txt";
  f_.check = reinterpret_cast<std::FILE*>(&stray);
  begin_capture();
  file_close_checked(f_);
  EXPECT_EQ(end_capture(), "");
  // Damaged again so that the open meets a bad copy whatever the checked close left there.
  f_.check = reinterpret_cast<std::FILE*>(&stray);
  begin_capture();
  ASSERT_TRUE(file_open(f_, path.string(), "r"));
  // The message carries the name the object held before, not the one being opened.
  EXPECT_EQ(end_capture(), "\n\n\nError with the file old.txt. The file pointer is corrupt.\n\n\n\n");
  EXPECT_EQ(f_.check, f_.file);
}

// The first close clears the pointers, so the three later calls find nothing to close and no
// mismatch to report.
TEST_F(FileObjectTest, RepeatedClosesAreSilent) {
  ASSERT_TRUE(file_open(f_, (dir_ / "d.txt").string(), "w"));
  begin_capture();
  file_close(f_);
  file_close(f_);
  file_close_checked(f_);
  file_close_checked(f_);
  EXPECT_EQ(end_capture(), "");
}

TEST_F(FileObjectTest, OpeningAnOpenObjectWarnsAndClosesTheOld) {
  const fs::path a = dir_ / "a.txt", b = dir_ / "b.txt";
  ASSERT_TRUE(file_open(f_, a.string(), "w"));
  // Short enough to stay in the stdio buffer, so it reaches the disk only if the second open
  // closes the first stream.
  std::fputs("unflushed", f_.file);
  begin_capture();
  ASSERT_TRUE(file_open(f_, b.string(), "w"));
  EXPECT_EQ(end_capture(), "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: " +
                               a.string() + "\nNew file: " + b.string() + "\n\n\n");
  EXPECT_EQ(read_bytes(a), "unflushed");  // closing flushed it
  EXPECT_EQ(f_.name, b.string());
}

TEST_F(FileObjectTest, OverlongResolvedNameRefused) {
  // An existing file whose full name exceeds the limit.
  fs::path deep = dir_;
  // Each level is 220 characters, below the usual 255-byte limit for one name, while five levels
  // with separators add 1105 to the path.
  for (int level = 0; level < 5; ++level) deep /= std::string(220, static_cast<char>('a' + level));
  write(deep / "x.txt", "x");
  // Guards the test itself: with a larger limit the name would be legal and the refusals below
  // would not apply.
  ASSERT_GT((deep / "x.txt").string().size(), max_file_name);
  begin_capture();
  EXPECT_FALSE(file_open(f_, (deep / "x.txt").string(), "r"));
  EXPECT_EQ(end_capture(), "Error.... name too long!!!\n\n\n");
  EXPECT_EQ(f_.file, nullptr);

  // Refusing it for writing neither empties it nor creates anything.
  begin_capture();
  // The length has to be checked before the stream is opened, since mode "w" empties an existing
  // file and "a" creates a missing one at the moment of opening.
  EXPECT_FALSE(file_open(f_, (deep / "x.txt").string(), "w"));
  EXPECT_FALSE(file_open(f_, (deep / "y.txt").string(), "a"));
  const std::string refused = end_capture();
  EXPECT_NE(refused.find("Error.... name too long!!!\n\n\n"), std::string::npos);
  EXPECT_EQ(read_bytes(deep / "x.txt"), "x");
  EXPECT_FALSE(fs::exists(deep / "y.txt"));
  EXPECT_EQ(f_.file, nullptr);

  // A 1,100-character name that cannot be written anywhere.
  use_project_folder();
  // Too long for a single name on common file systems, so the search for a usable name fails first
  // and the length refusal follows, giving two messages in that order.
  const std::string name(1100, 'n');
  begin_capture();
  EXPECT_FALSE(file_open(f_, name, "w"));
  EXPECT_EQ(end_capture(), "Error getting new filename from " + name + "\nError.... name too long!!!\n\n\n");
  EXPECT_EQ(f_.file, nullptr);
}

TEST_F(FileObjectTest, MoveTransfersTheStream) {
  const fs::path path = dir_ / "m.txt";
  {
    file_object a;
    ASSERT_TRUE(file_open(a, path.string(), "w"));
    std::FILE* stream = a.file;
    file_object b(std::move(a));
    // Reading the moved-from object is intended: its pointer must be null, or its destructor would
    // close a stream that now belongs to b.
    EXPECT_EQ(a.file, nullptr);
    EXPECT_EQ(b.file, stream);
    EXPECT_EQ(b.name, path.string());
    file_object c;
    c = std::move(b);
    EXPECT_EQ(c.check, stream);
    std::fputs("moved", c.file);
    file_object d = file_object();
    EXPECT_EQ(file_init(d).file, nullptr);
  }  // c's destructor closes (and flushes) the stream
  // Four objects were destroyed at the brace, but only c still held the stream.
  EXPECT_EQ(read_bytes(path), "moved");
}

}  // namespace

// Inputs that open but are no file are told apart; a missing name is left to
// the open that follows.
TEST_F(FileObjectTest, NotARegularFileNamesWhatThePathIs) {
  write(project_ / "table.txt", "x\n");
  // An empty answer covers both a regular file and a path that does not exist, so it does not tell
  // a caller that the file is there. /dev/null is a device, hence neither a directory nor a
  // regular file.
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {(project_ / "table.txt").string(), ""},
      {project_.string(), "a directory"},
      {(project_ / "missing.txt").string(), ""},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(not_a_regular_file(c.path), c.says) << c.path;
}
