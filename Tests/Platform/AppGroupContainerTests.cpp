#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Platform/AppGroupContainer.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"

using tolvo::testing::modeOf;

namespace fs = std::filesystem;
using tolvo::platform::appGroupContainer;

TEST(AppGroupContainer, IsCreatedPrivateUnderHome) {
    tolvo::testing::TemporaryHome home;
    const auto container = appGroupContainer("group.com.mossgatelabs.tolvo");
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(*container, home.path() / ".local/share/group.com.mossgatelabs.tolvo");
    EXPECT_TRUE(fs::is_directory(*container));
    EXPECT_EQ(modeOf(*container), 0700);
    // A second lookup finds the same folder.
    EXPECT_EQ(appGroupContainer("group.com.mossgatelabs.tolvo"), container);
}

TEST(AppGroupContainer, AnExistingWideFolderIsNarrowed) {
    tolvo::testing::TemporaryHome home;
    const fs::path folder = home.path() / ".local/share/group.com.mossgatelabs.tolvo";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(appGroupContainer("group.com.mossgatelabs.tolvo").has_value());
    EXPECT_EQ(modeOf(folder), 0700);
}

TEST(AppGroupContainer, APlainFileInItsPlaceMeansNoContainer) {
    tolvo::testing::TemporaryHome home;
    fs::create_directories(home.path() / ".local/share");
    std::ofstream(home.path() / ".local/share/group.com.mossgatelabs.tolvo") << "not a folder";
    EXPECT_FALSE(appGroupContainer("group.com.mossgatelabs.tolvo").has_value());
}

TEST(AppGroupContainer, AnUncreatableFolderMeansNoContainer) {
    tolvo::testing::TemporaryHome home;
    std::ofstream(home.path() / ".local") << "blocks the folder";
    EXPECT_FALSE(appGroupContainer("group.com.mossgatelabs.tolvo").has_value());
}

TEST(AppGroupContainer, AFolderOwnedBySomeoneElseMeansNoContainer) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
    tolvo::testing::TemporaryHome home;
    const fs::path folder = home.path() / ".local/share/group.com.mossgatelabs.tolvo";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(appGroupContainer("group.com.mossgatelabs.tolvo").has_value());
}
