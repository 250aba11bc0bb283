/*
 * Checks how the cache directory's path is chosen from an explicit choice and the environment,
 * then how that path is created or refused. The path test replaces two environment variables for
 * the length of one table row, while the other tests work on real files under a scratch root. Both
 * functions under test explain a failure through a string the caller passes in.
 */
#include "cache/cache_dir.h"
#include "../support/render_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

// Sets an environment variable for one test and puts the old value back.
struct EnvironmentValue {
    std::string name;
    bool had = false;
    std::string old;
    EnvironmentValue(const char* n, const char* value) : name(n) {
        // The old value is copied before the variable changes, since setenv may invalidate the
        // pointer getenv returned; had keeps an unset variable apart from an empty one.
        if (const char* v = std::getenv(n)) {
            had = true;
            old = v;
        }
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvironmentValue() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(CacheDirectory, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* chosen;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An unset, empty or relative XDG_CACHE_HOME falls back to .cache under HOME; a chosen path is
    // used as it stands, without kelvarin appended.
    const Case cases[] = {
        {"", "/x/cache", "/home/u", "/x/cache/kelvarin"},
        {"", nullptr, "/home/u", "/home/u/.cache/kelvarin"},
        {"", "", "/home/u", "/home/u/.cache/kelvarin"},
        {"", "relative/cache", "/home/u", "/home/u/.cache/kelvarin"},
        {"mine", "/x/cache", "/home/u", "mine"},
        {"", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EnvironmentValue xdg("XDG_CACHE_HOME", c.xdg);
        EnvironmentValue home("HOME", c.home);
        std::string problem;
        EXPECT_EQ(cacheDirectoryPath(c.chosen, problem), c.expected) << (c.xdg ? c.xdg : "(unset)");
        // The row without a choice or a base expects "", so there the right side is false and a
        // problem must have been given.
        EXPECT_EQ(problem.empty(), c.expected[0] != 0);
    }
}

TEST(CacheDirectory, IsCreatedPrivateWithItsParents) {
    std::string root = makeScratchDir("cache-dir");
    std::string path = root + "/home/.cache/kelvarin";
    std::string problem;
    ASSERT_TRUE(prepareCacheDirectory(path, problem)) << problem;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(prepareCacheDirectory(path, problem)) << "an existing directory is fine";
}

TEST(CacheDirectory, SaysWhyItCannotBeUsed) {
    std::string root = makeScratchDir("cache-dir-bad");
    std::ofstream(root + "/file") << "x";
    std::string problem;
    EXPECT_FALSE(prepareCacheDirectory(root + "/file", problem));
    EXPECT_NE(problem.find("not a directory"), std::string::npos) << problem;
    EXPECT_FALSE(prepareCacheDirectory(root + "/file/below", problem));
    EXPECT_NE(problem.find(root + "/file/below"), std::string::npos) << problem;
}

}  // namespace
