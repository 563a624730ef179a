// The operators' script API reference is made from the registration itself: every member has its
// entry with the arguments the member takes, and docs/script-api.md is the reference as made.
#include "launcher/script_api/script_api_launcher.h"
#include "launcher/script_api/script_api_reference.h"
#include "launcher/script_api/script_api_registrar.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(ScriptApiReference, EveryRegisteredMemberHasAnEntryWithItsArguments)
{
    std::vector<std::string> problems;
    std::string reference = Vexel::ScriptApiReference(&problems);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    std::vector<Vexel::ScriptApiMember> members = Vexel::ListLauncherScriptApi();
    EXPECT_GE(members.size(), 89u) << "20 properties, 68 methods and onClick";
    for (const Vexel::ScriptApiMember& member : members)
        EXPECT_NE(reference.find(std::string(member.mKind == Vexel::ScriptApiMember::_METHOD ? ":" : ".") + member.mName),
                  std::string::npos)
            << member.mName;
    EXPECT_NE(reference.find("### `_launcher:addLabel(id, x, y, width, height, text, font, color, size, align, index)`\n\n"
                             "`id` integer, `x` integer"),
              std::string::npos);
    EXPECT_NE(reference.find("### `_launcher:getIniValue(file, section, key)`\n\n`file` text, `section` text, `key` text. "
                             "Returns text."),
              std::string::npos);
}

TEST(ScriptApiReference, TheDocumentationIsTheReferenceAsMade)
{
    const char* data = std::getenv("VEXEL_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::filesystem::path docs = std::filesystem::path(data).parent_path().parent_path() / "docs" / "script-api.md";
    EXPECT_TRUE(VexelTest::ReadFileBytes(docs.string()) == Vexel::ScriptApiReference())
        << docs << " is out of date: regenerate it with build/tools/vexel-launcher --api-reference > docs/script-api.md";
}
