/*
 * Tests the package loader with a small test package whose routines append their names to a log
 * file, so the order of calls can be read back as text. Environment variables tell the package
 * where to log and which routine is to throw. The failure tests also check that the error names
 * its cause and, where a package had been mapped, that the library has left the process.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/widgets/packageloader.h"

using imq::widgets::EPackageError;
using imq::widgets::TPackage;

namespace {

class PackageLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    logPath = dir.filePath(QStringLiteral("log.txt")).toStdString();
    // Set before any load, because the package reads the variable each time a routine runs and
    // logs nothing without it. The folder is new for each test, so each log starts empty.
    setenv("IMQ_TEST_PACKAGE_LOG", logPath.c_str(), 1);
    unsetenv("IMQ_TEST_PACKAGE_FAIL");
  }
  void TearDown() override {
    unsetenv("IMQ_TEST_PACKAGE_LOG");
    unsetenv("IMQ_TEST_PACKAGE_FAIL");
  }
  std::string log() {
    QFile f(QString::fromStdString(logPath));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle counts
  // as a reference, so it is closed again; otherwise the probe itself would keep the library
  // mapped.
  static bool mapped() {
    void* h = dlopen(IMQ_TEST_PACKAGE, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  QTemporaryDir dir;
  std::string logPath;
};

TEST_F(PackageLoader, RunsEachUnitOnceInTableOrderAndFinalizesInReverse) {
  auto package = TPackage::Load(IMQ_TEST_PACKAGE);
  // The table has three units, but the middle one has null routines and leaves no line.
  EXPECT_EQ(log(), "Initialize\ninit:A\ninit:own\n");  // the loader's own pass ran nothing
  EXPECT_TRUE(imq::widgets::PackageInitialized(package->InfoTable()));
  EXPECT_EQ(package->Entry<int()>("Answer")(), 42);
  package->Unload();
  EXPECT_EQ(log(), "Initialize\ninit:A\ninit:own\nFinalize\nfini:own\nfini:A\n");
  EXPECT_FALSE(package->Loaded());
  EXPECT_FALSE(mapped());
  package->Unload();  // a second unload does nothing
  EXPECT_EQ(log(), "Initialize\ninit:A\ninit:own\nFinalize\nfini:own\nfini:A\n");
}

TEST_F(PackageLoader, EveryLoadInitializesAfresh) {
  TPackage::Load(IMQ_TEST_PACKAGE).reset();
  TPackage::Load(IMQ_TEST_PACKAGE).reset();
  EXPECT_EQ(log(),
            "Initialize\ninit:A\ninit:own\nFinalize\nfini:own\nfini:A\n"
            "Initialize\ninit:A\ninit:own\nFinalize\nfini:own\nfini:A\n");
}

TEST_F(PackageLoader, AMissingEntryIsNamed) {
  auto package = TPackage::Load(IMQ_TEST_PACKAGE);
  EXPECT_EQ(package->FindEntry("NoSuchEntry"), nullptr);
  try {
    package->Entry<void()>("NoSuchEntry");
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("NoSuchEntry"), std::string::npos) << e.what();
  }
}

TEST_F(PackageLoader, AFileThatCannotBeLoadedIsNamedWithTheLoadersError) {
  std::string path = dir.filePath(QStringLiteral("libmissing.so")).toStdString();
  try {
    TPackage::Load(path);
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
  }
}

TEST_F(PackageLoader, AFileThatIsNoLibraryIsRefused) {
  QFile junk(dir.filePath(QStringLiteral("libjunk.so")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not an ELF file");
  // Closing flushes the text to disk before the loader opens the file.
  junk.close();
  try {
    TPackage::Load(junk.fileName().toStdString());
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("libjunk.so"), std::string::npos) << e.what();
  }
}

TEST_F(PackageLoader, ALibraryWithoutPackageEntriesIsRefused) {
  try {
    TPackage::Load(IMQ_HOSTUI_LIBRARY);
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    // The expected words are code page 1252 bytes, split after \xF3 because the "d" that follows
    // is a hex digit.
    EXPECT_NE(std::string(e.what()).find("n\xE3o \xE9 um m\xF3"
                                         "dulo"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(PackageLoader, AFailingInitializationUndoesItselfAndUnmaps) {
  setenv("IMQ_TEST_PACKAGE_FAIL", "init:own", 1);
  try {
    TPackage::Load(IMQ_TEST_PACKAGE);
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("init:own failed"), std::string::npos) << e.what();
  }
  // A routine logs its name before it throws, so init:own appears although it failed. Only the
  // unit that had completed, A, is finalized; neither fini:own nor the package's Finalize entry
  // runs.
  EXPECT_EQ(log(), "Initialize\ninit:A\ninit:own\nfini:A\n");
  EXPECT_FALSE(mapped());
}

TEST_F(PackageLoader, AFailingFinalizationIsReportedAfterTheUnmapping) {
  auto package = TPackage::Load(IMQ_TEST_PACKAGE);
  // Set only after the load, so the initialization is untouched. The throw from fini:own must not
  // stop fini:A, and the exception may leave Unload() only once the library is unmapped.
  setenv("IMQ_TEST_PACKAGE_FAIL", "fini:own", 1);
  EXPECT_THROW(package->Unload(), EPackageError);
  EXPECT_EQ(log(), "Initialize\ninit:A\ninit:own\nFinalize\nfini:own\nfini:A\n");
  EXPECT_FALSE(mapped());
}

}  // namespace
