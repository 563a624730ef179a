// The trust settings a branded program carries: what they name replaces the build's values, the
// rest stays, and a damaged set is refused whole.
#include "trust/trust_resource.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;
using VexelTest::Narrow;

TEST(TrustResourceTest, NamedSettingsReplaceTheBuildsOthersStay)
{
    LoaderSettings settings = LoaderSettings::BuildDefaults();
    LoaderSettings build = settings;
    std::string ca = VexelTest::ReadFileBytes(std::string(VEXEL_EXAMPLE_KEYS) + "/ca.pem");
    std::string error;
    // The certificate follows the name=value lines in the same text. revocation-url is given
    // without a value, which clears the build's address, while an empty loader-publisher is
    // refused below.
    ASSERT_TRUE(ReadTrustText("# operator set\nloader-publisher=Operator Loader\nloader-publisher=Second\n"
                              "revocation-url=\nsupport-contact=help@operator.test\n" + ca,
                              settings, error))
        << error;
    // The first loader-publisher line drops the build's list and the second adds to it, so exactly
    // two names are left.
    ASSERT_EQ(settings.mPublishers.Length(), 2u);
    EXPECT_EQ(settings.mPublishers[1], u"Second");
    EXPECT_TRUE(settings.mRevocationURL.IsEmpty());
    EXPECT_EQ(settings.mSupportContact, u"help@operator.test");
    EXPECT_NE(settings.mTrustAnchors.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(settings.mUpdatePublishers.Length(), build.mUpdatePublishers.Length());

    // In order: no equals sign, an unknown name, a single-valued name given twice, a malformed
    // digest, an empty publisher and a certificate cut off before its end.
    const char* damaged[] = {"loader-publisher\n", "unknown=1\n", "support-contact=a\nsupport-contact=b\n",
                             "loader-digest=xyz\n", "loader-publisher=\n", "-----BEGIN CERTIFICATE-----\nMIIB\n"};
    for (const char* text : damaged) {
        // Fresh defaults for each text keep one refused set from influencing the next.
        LoaderSettings other = LoaderSettings::BuildDefaults();
        EXPECT_FALSE(ReadTrustText(text, other, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(TrustResourceTest, AProgramWithoutTrustSettingsHasTheBuildsAddresses)
{
    // This test program carries resources, but no trust.cfg: the configured values hold.
    LoaderSettings settings = LoaderSettings::BuiltIn();
    EXPECT_EQ(Narrow(settings.mRevocationURL.View()), VEXEL_BUILD_REVOCATION_URL);
    EXPECT_EQ(Narrow(settings.mSupportContact.View()), VEXEL_BUILD_SUPPORT_CONTACT);
}
