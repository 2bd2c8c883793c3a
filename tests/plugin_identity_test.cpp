// What a host learns from the library before it makes any instance: the info
// records, the capabilities, the parameter table and the exported symbols.
// No GL context exists in these tests: metadata must not need one.
#include "host/library_exports.h"
#include "host/plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ffgl::kTypeOption;
using ffgl::kTypeStandard;

// The callback receives only a text and no context pointer, so the count has to live in a global.
// It outlives a single test, which is why SetUp sets it back to zero.
int g_logCalls = 0;
void FF_CALL CountLog(char*) { ++g_logCalls; }

// One row of the expected table. Option rows write 0 for min and max, and the test never compares
// those two; it derives the range from the labels instead. Standard rows leave labels empty.
struct ExpectedParameter {
    const char* name;
    uint32_t type;
    float defaultValue;
    float min, max;                   // range parameters
    std::vector<const char*> labels;  // option parameters
};

// The effect's seven parameters, then the framework's fifteen.
const std::vector<ExpectedParameter>& ExpectedParameters() {
    // Built once, on the first call, so the returned reference stays valid. A row's position is
    // the parameter's index in the plug-in: Volume_3D is 5 and Motion_Mode is 7. Other tests use
    // those two numbers directly, so a row inserted before them means changing those tests too.
    static const std::vector<ExpectedParameter> table = {
        {"Frame", kTypeStandard, 0.12f, 0.03f, 0.3f, {}},
        {"Size", kTypeStandard, 14.0f, 4.0f, 40.0f, {}},
        {"Glow", kTypeStandard, 0.8f, 0.0f, 1.0f, {}},
        {"Hue", kTypeStandard, 0.1f, 0.0f, 1.0f, {}},
        {"Saturation", kTypeStandard, 0.3f, 0.0f, 1.0f, {}},
        {"Volume_3D", kTypeStandard, 0.0f, 0.0f, 1.0f, {}},
        {"Mix", kTypeStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Mode", kTypeOption, 0.0f, 0, 0, {"No Motion", "Motion"}},
        {"Motion", kTypeStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Sens", kTypeStandard, 0.6f, 0.0f, 1.0f, {}},
        {"Motion_Decay", kTypeStandard, 0.92f, 0.0f, 0.99f, {}},
        {"Studio_3D", kTypeStandard, 0.0f, 0.0f, 1.0f, {}},
        {"Debris", kTypeStandard, 0.35f, 0.0f, 1.0f, {}},
        {"Collide", kTypeStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Ground", kTypeStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Material", kTypeOption, 0.0f, 0, 0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", kTypeStandard, 0.8f, 0.0f, 1.0f, {}},
        {"Inertia", kTypeStandard, 1.0f, 0.0f, 2.0f, {}},
        {"Scope", kTypeOption, 0.0f, 0, 0, {"Full Frame", "Person"}},
        {"Mask_Source", kTypeOption, 0.0f, 0, 0, {"Alpha (ZylAlpha)", "Luma Key"}},
        {"Luma_Key", kTypeStandard, 0.12f, 0.0f, 1.0f, {}},
        {"Render_Scale", kTypeOption, 0.0f, 0, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

// Derives the shown name from the parameter name by turning each underscore into a space:
// "Motion_Sens" gives "Motion Sens", and "Glow" stays as it is.
std::string DisplayNameOf(const char* name) {
    std::string display = name;
    for (char& c : display)
        if (c == '_') c = ' ';
    return display;
}

// Loads and initialises the plug-in anew for each test and shuts it down afterwards, so no test
// depends on what another one asked.
class PluginIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plugin_ = host::Plugin::Load(ZYLI_PLUGIN_PATH, &error);
        // A failed assertion here ends SetUp and GoogleTest skips the test body, but TearDown
        // still runs. That is why TearDown checks for a null plugin_.
        ASSERT_TRUE(plugin_) << error;
        g_logCalls = 0;
        // Registered before Initialise, with the counter already at zero, so a log call made
        // during initialisation is counted as well.
        plugin_->SetLogCallback(CountLog);
        ASSERT_TRUE(plugin_->Initialise()) << "code 34 must succeed right after loading";
    }
    void TearDown() override {
        if (!plugin_) return;
        // Deinitialise comes before the counter is checked, so a log call during shutdown also
        // fails the test.
        EXPECT_TRUE(plugin_->Deinitialise());
        EXPECT_EQ(g_logCalls, 0) << "the host's log callback is stored, never called";
    }
    std::unique_ptr<host::Plugin> plugin_;
};

TEST_F(PluginIdentityTest, InfoRecordNamesTheEffect) {
    const ffgl::PluginInfoStruct* info = plugin_->Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajor, 2u);
    EXPECT_EQ(info->apiMinor, 1u);
    // Built from exactly four bytes, so the comparison does not rely on a terminator after the id.
    EXPECT_EQ(std::string(info->uniqueId, 4), "ZI43");
    const std::string name = "Zyli LEDFrame";
    // strnlen stops at the end of the field, so a name that filled it without a terminator would
    // not be read past its end.
    EXPECT_EQ(std::string(info->name, strnlen(info->name, sizeof info->name)), name);
    // The name has 13 characters, so the bytes from index 13 to the end of the field must be zero.
    for (size_t i = name.size(); i < sizeof info->name; ++i)
        EXPECT_EQ(info->name[i], '\0') << "name padding at byte " << i;
    EXPECT_EQ(info->pluginType, uint32_t(ffgl::kEffect));

    // No short name: a null pointer or an empty text, never the failure word
    // that a host would take for a pointer.
    const ffgl::FFMixed shortName = plugin_->ShortName();
    EXPECT_FALSE(host::IsFailure(shortName));
    if (shortName.pointer) {
        EXPECT_STREQ(static_cast<const char*>(shortName.pointer), "");
    }
}

TEST_F(PluginIdentityTest, ExtendedInfoIsVersionOneWithEmptyTexts) {
    const ffgl::PluginExtendedInfoStruct* info = plugin_->ExtendedInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->pluginMajor, 1u);
    EXPECT_EQ(info->pluginMinor, 0u);
    // Null does not pass for an empty text here, unlike the short name, where either is accepted.
    ASSERT_NE(info->description, nullptr);
    ASSERT_NE(info->about, nullptr);
    EXPECT_STREQ(info->description, "");
    EXPECT_STREQ(info->about, "");
    EXPECT_EQ(info->extendedDataSize, 0u);
}

TEST_F(PluginIdentityTest, CapabilitiesAreSetTimeAndExactlyOneInput) {
    // Sweeps a whole range of codes rather than the supported ones alone, so a capability that
    // starts answering anything but 0 within it fails until it is listed here.
    for (uint32_t capability = 0; capability <= 64; ++capability) {
        uint32_t expected = 0;
        if (capability == ffgl::kCapSetTime || capability == ffgl::kCapMinInputs ||
            capability == ffgl::kCapMaxInputs)
            expected = 1;
        const ffgl::FFMixed answer = plugin_->Call(ffgl::kGetPluginCaps, capability);
        EXPECT_EQ(host::ResultBits(answer), expected) << "capability " << capability;
    }
    // A code far outside the sweep must also answer 0, not a failure value.
    EXPECT_EQ(plugin_->Capability(0xFFFFFFFFu), 0u);
}

TEST_F(PluginIdentityTest, ParameterTableMatchesTheHostList) {
    const auto& expected = ExpectedParameters();
    // Guards the table itself: a row added or lost here is reported before the plug-in is compared
    // with it.
    ASSERT_EQ(expected.size(), 22u);
    ASSERT_EQ(plugin_->ParameterCount(), uint32_t(expected.size()));

    for (uint32_t i = 0; i < expected.size(); ++i) {
        const ExpectedParameter& want = expected[i];
        SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + want.name);

        const char* name = plugin_->ParameterName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, want.name);
        EXPECT_EQ(plugin_->ParameterType(i), want.type);

        const std::optional<float> defaultValue = plugin_->ParameterDefault(i);
        ASSERT_TRUE(defaultValue.has_value());
        EXPECT_FLOAT_EQ(*defaultValue, want.defaultValue);

        // An option's range runs over its labels' values, the last label included.
        const std::optional<host::ParameterRange> range = plugin_->ParameterRangeOf(i);
        ASSERT_TRUE(range.has_value());
        EXPECT_FLOAT_EQ(range->min, want.type == kTypeOption ? 0.f : want.min);
        // The highest value is one less than the number of labels: Render_Scale has four, so its
        // range is 0 to 3.
        EXPECT_FLOAT_EQ(range->max, want.type == kTypeOption ? float(want.labels.size() - 1) : want.max);
        // A standard parameter counts one element; every number comes with clean upper bytes.
        const uint64_t elements = want.type == kTypeOption ? want.labels.size() : 1u;
        // Must hold before the loop below, which asks for as many elements as the table has
        // labels.
        ASSERT_EQ(host::ResultBits(plugin_->Call(ffgl::kGetNumElements, i)), elements);
        if (want.type == kTypeOption) {
            for (uint32_t e = 0; e < want.labels.size(); ++e) {
                const char* label = plugin_->ElementName(i, e);
                ASSERT_NE(label, nullptr) << "element " << e;
                EXPECT_STREQ(label, want.labels[e]);
                const std::optional<float> value = plugin_->ElementValue(i, e);
                ASSERT_TRUE(value.has_value()) << "element " << e;
                // An element's value is its position, so "75%" in Render_Scale has value 2. Small
                // whole numbers are exact in a float, so plain equality is enough.
                EXPECT_EQ(*value, float(e));
            }
        }

        // Comparing optionals makes a missing display name fail here too, without a separate
        // check.
        EXPECT_EQ(plugin_->ParameterDisplayName(i), std::optional<std::string>(DisplayNameOf(want.name)));
        EXPECT_EQ(plugin_->ParameterVisibility(i), 1u);
        EXPECT_EQ(plugin_->ParameterUsage(i), 0u);
        EXPECT_EQ(plugin_->ElementSeparatorCount(i), 0u);

        // The buffer starts zeroed and the call is told one byte less than its size, so the last
        // byte stays zero and ends the text even if the rest were filled.
        char group[32] = {};
        EXPECT_TRUE(plugin_->ParameterGroup(i, group, sizeof group - 1));
        EXPECT_STREQ(group, "");
    }
}

// Without file parameters: no extensions to count (a count, not a failure),
// none to name, and no element value to set.
TEST_F(PluginIdentityTest, FileAndElementCodesAnswerLikeOtherPlugins) {
    const uint32_t count = plugin_->ParameterCount();
    // Covers a standard parameter (0), an option (7) and the last index, which is an option as
    // well.
    for (uint32_t i : {0u, 7u, count - 1}) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        EXPECT_EQ(host::ResultBits(plugin_->Call(ffgl::kGetNumFileExtensions, i)), 0u);
        ffgl::ElementRequest request{i, 0};
        EXPECT_EQ(host::ResultBits(plugin_->CallWithPointer(ffgl::kGetFileExtension, &request)), ffgl::kFail);
        ffgl::SetParameterStruct value{i, ffgl::MixedNumber(ffgl::FloatBits(0.5f))};
        EXPECT_EQ(host::ResultBits(plugin_->CallWithPointer(ffgl::kSetElementValue, &value)), ffgl::kFail);
    }
    // The first index past the end and the largest possible one must fail instead of answering 0,
    // so a host can tell a wrong index from a parameter without extensions.
    for (uint32_t bad : {count, 0xFFFFFFFFu})
        EXPECT_EQ(host::ResultBits(plugin_->Call(ffgl::kGetNumFileExtensions, bad)), ffgl::kFail) << bad;
}

TEST_F(PluginIdentityTest, DisplayNameWritesAtMostTheCapacity) {
    const uint32_t index = 5;  // "Volume_3D", shown as "Volume 3D"
    const std::string shown = "Volume 3D";
    const char kUntouched = '#';
    // The shown name has 9 characters: 0 allows nothing, 8 cuts off the last one, 9 fits exactly
    // with no room for a terminator, and 10 and 20 leave space after it.
    for (uint32_t capacity : {0u, 1u, 6u, 8u, 9u, 10u, 20u}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        char buffer[32];
        // The fill character does not occur in the name, so each byte that was written can be told
        // from an untouched one.
        std::memset(buffer, kUntouched, sizeof buffer);
        // A shortened name still counts as success, even at capacity 0.
        ASSERT_TRUE(plugin_->ParameterDisplayName(index, buffer, capacity));

        // Capacity 6 gives 6 and expects "Volume"; capacity 20 gives 9, the whole name.
        const size_t copied = std::min<size_t>(capacity, shown.size());
        EXPECT_EQ(std::string(buffer, copied), shown.substr(0, copied));
        // Room past the name may get zeros; nothing past the capacity is touched.
        for (size_t i = copied; i < capacity; ++i)
            EXPECT_TRUE(buffer[i] == '\0' || buffer[i] == kUntouched) << "byte " << i;
        // The buffer is larger than the biggest capacity tried, so at least 12 bytes are left to
        // reveal an overrun.
        for (size_t i = capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kUntouched) << "byte " << i;
    }
}

TEST(PluginExports, OnlyTheTwoEntryPoints) {
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(host::ListExportedSymbols(ZYLI_PLUGIN_PATH, &names, &error)) << error;
    // Compares the whole list, so an additional exported symbol fails just as a missing one does.
    EXPECT_EQ(names, (std::vector<std::string>{"SetLogCallback", "plugMain"}));
}

}  // namespace
