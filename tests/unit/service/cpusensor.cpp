// The CPU package temperature against emulated Intel and AMD processors: vendor and brand
// identification, the Tctl offsets, the AMD range bit, TjMax and the read failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "service/cpusensor.hpp"
#include "emulated/machine.hpp"

namespace brim {
namespace {

// Checks the processor temperature at two levels. The rule tests hand raw register values and
// brand texts straight to the decoding functions, so range limits and bit fields can be tried
// without a machine. The fixture tests set up an emulated processor, open a sensor and read it,
// which also covers vendor choice, module opening and closing, and failed reads. Vendor and brand
// have to be set before the sensor is opened, since it keeps the vendor and offset, while the
// registers are read anew at each reading.
constexpr std::uint32_t smn_temperature = 0x00059800;

class CpuSensor : public ::testing::Test {
protected:
    // Refers to the one shared emulated machine. Calling fresh_machine again inside a test resets
    // that same object, so m stays usable, but the processor has to be set up again.
    emulated::Machine& m = emulated::fresh_machine();

    // reported is the raw register word, not degrees; the offset for the brand is subtracted later
    // by the code under test.
    void amd(const char* brand, std::uint32_t reported) {
        m.processor.vendor = "AuthenticAMD";
        m.processor.brand = brand;
        m.processor.smn[smn_temperature] = reported;
    }
    // Both values carry their number from bit 16 up: target holds TjMax and status holds how far
    // below it the processor is. 100 and 38 therefore read as 62 degrees.
    void intel(std::uint64_t target, std::uint64_t status) {
        m.processor.vendor = "GenuineIntel";
        m.processor.brand = "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz";
        m.processor.msr[0x1A2] = target;
        m.processor.msr[0x1B1] = status;
    }
};

// Matching ignores case and takes the first rule that fits. The Threadripper rule needs a space
// before the 19 or 29, so "Threadripper-1950X" misses it, while "Threadripper 1800X" misses it too
// but then meets the 1800X rule and gets 20. The trailing X counts: 2700X gives 10, 2700 gives 0.
TEST(CpuSensorRules, TctlOffsetFollowsTheFirstMatchingBrandRule) {
    const struct {
        const char* brand;
        double offset;
    } cases[] = {
        {"AMD Ryzen Threadripper 1950X 16-Core Processor", 27.0},
        {"AMD Ryzen Threadripper 2990WX 32-Core Processor", 27.0},
        {"amd ryzen threadripper 1920x 12-core processor", 27.0},
        {"AMD Ryzen 7 1700X Eight-Core Processor", 20.0},
        {"AMD Ryzen 5 1600X Six-Core Processor", 20.0},
        {"AMD Ryzen 7 1800X Eight-Core Processor", 20.0},
        {"AMD Ryzen 7 2700X Eight-Core Processor", 10.0},
        {"AMD Ryzen 7 2700 Eight-Core Processor", 0.0},
        {"AMD Ryzen 9 5950X 16-Core Processor", 0.0},
        // Threadripper without " 19" or " 29" goes on to the model rows.
        {"AMD Ryzen Threadripper 3970X 32-Core Processor", 0.0},
        {"AMD Ryzen Threadripper 1800X", 20.0},
        {"AMD Ryzen Threadripper-1950X", 0.0},
        {"", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        EXPECT_EQ(tctl_offset_for(c.brand), c.offset);
    }
}

// The count sits in the top 11 bits, in steps of 0.125 degrees: 0x2D000000 shifted right by 21 is
// 360, or 45.0. Bit 19 takes 49 off, so 0x64000000 with it set gives 100 - 49 = 51, and 45 becomes
// -4 and is refused. After the offset, results from 0 to 125 are kept, both ends included.
TEST(CpuSensorRules, AmdReportedTemperatureDecoding) {
    const struct {
        std::uint32_t reported;
        double offset;
        std::optional<double> t;
    } cases[] = {
        {0x2D000000, 0.0, 45.0},           // count 360
        {0x2D000000 | 1u << 19, 0.0, {}},  // range bit: -4.0 is below 0
        {0x64000000 | 1u << 19, 0.0, 51.0},
        {0x34200000, 0.0, 52.125},
        {0x2D000000, 20.0, 25.0},
        {0x2D000000, 27.0, 18.0},
        {0x0A000000, 20.0, {}},  // 10 - 20 below 0
        {0x7D000000, 0.0, 125.0},
        {0x7D200000, 0.0, {}},  // 125.125
        {0x00000000, 0.0, 0.0},
        {0x2D07FFFF, 0.0, 45.0},  // the low bits are not part of the count
        {0xFFE00000, 0.0, {}},    // 255.875
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reported << " offset " << c.offset);
        EXPECT_EQ(amd_temperature(c.reported, c.offset), c.t);
    }
}

// A readout equal to TjMax is a valid 0.0, but one beyond it gives no value instead of a negative
// temperature. In the row with other bits set, only 105 and 40 may count, giving 65.
TEST(CpuSensorRules, IntelTemperatureIsTjMaxLessTheReadout) {
    const struct {
        std::uint64_t target, status;
        std::optional<double> t;
    } cases[] = {
        {100u << 16, 38u << 16, 62.0},
        {0, 0, {}},                  // TjMax 0
        {0, 5u << 16, {}},           // TjMax 0
        {90u << 16, 91u << 16, {}},  // readout beyond TjMax
        {90u << 16, 90u << 16, 0.0},
        {0xFF00FFFFull | 105u << 16, 0x88000000ull | 40u << 16, 65.0},  // other bits ignored
        {100u << 16, 0x7Fu << 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.status);
        EXPECT_EQ(intel_temperature(c.target, c.status), c.t);
    }
}

TEST_F(CpuSensor, IntelSensorReadsBothMsrs) {
    intel(100u << 16, 38u << 16);
    const auto sensor = open_cpu_sensor();
    ASSERT_TRUE(sensor);
    EXPECT_EQ(sensor->vendor, CpuVendor::intel);
    EXPECT_EQ(sensor->tctl_offset, 0.0);
    EXPECT_EQ(read_temperature(*sensor), 62.0);
    // Still one open after the reading, so the reading uses the module the sensor already holds.
    EXPECT_EQ(m.opens["IntelMSR.bin"], 1);
    EXPECT_EQ(m.opens["AMDFamily17.bin"], 0);
    EXPECT_EQ(m.bus_takes, 0) << "MSR reads do not take the ISA bus mutex";
}

TEST_F(CpuSensor, AmdSensorAppliesTheBrandOffset) {
    const struct {
        const char* brand;
        std::uint32_t reported;
        std::optional<double> t;
    } cases[] = {
        {"AMD Ryzen Threadripper 1950X 16-Core Processor", 0x48000000, 45.0},  // 72 - 27
        {"AMD Ryzen 7 1700X Eight-Core Processor", 0x2D000000, 25.0},
        {"AMD Ryzen 7 2700X Eight-Core Processor", 0x2D000000, 35.0},
        {"AMD Ryzen 7 2700 Eight-Core Processor", 0x2D000000, 45.0},
        {"AMD Ryzen 7 2700 Eight-Core Processor", 0x2D080000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        // Resets the open counter as well as the processor, which is why each case expects exactly
        // one open below.
        emulated::fresh_machine();
        amd(c.brand, c.reported);
        const auto sensor = open_cpu_sensor();
        ASSERT_TRUE(sensor);
        EXPECT_EQ(sensor->vendor, CpuVendor::amd);
        EXPECT_EQ(read_temperature(*sensor), c.t);
        EXPECT_EQ(m.opens["AMDFamily17.bin"], 1);
    }
}

TEST_F(CpuSensor, BrandTextIsTrimmedAndEndsAtItsFirstZeroByte) {
    m.processor.vendor = "AuthenticAMD";
    // The zero byte is added as a char because a string literal passed to std::string would end at
    // it. The text has to be cut there before trimming; otherwise "2700X" would stay in the brand
    // and the blanks before the zero byte would not be at its end.
    m.processor.brand = std::string("  AMD Ryzen 7 1700X Eight-Core Processor \t") + '\0' + "2700X";
    EXPECT_EQ(cpu_brand_text(), "AMD Ryzen 7 1700X Eight-Core Processor");
    EXPECT_EQ(cpu_vendor_text(), "AuthenticAMD");

    // A byte that is not valid UTF-8 becomes U+FFFD, three bytes long, and the text after it is
    // kept.
    m.processor.brand = "AMD Ryzen 7 1700X\xff Eight-Core";
    EXPECT_EQ(cpu_brand_text(), "AMD Ryzen 7 1700X\xef\xbf\xbd Eight-Core");

    // The vendor set at the top still applies, so the sensor opens even though the brand is empty.
    m.processor.has_brand_leaves = false;
    EXPECT_EQ(cpu_brand_text(), "");
    m.processor.smn[smn_temperature] = 0x2D000000;
    const auto sensor = open_cpu_sensor();
    ASSERT_TRUE(sensor);
    EXPECT_EQ(sensor->tctl_offset, 0.0) << "without a brand text no offset applies";
}

// The opens column shows how far each attempt got. An unsupported vendor is turned down before a
// module is tried, whereas a missing driver or file is noticed only by the attempt itself, which
// counts as one.
TEST_F(CpuSensor, UnavailableWithoutASupportedVendorOrTheModule) {
    const struct {
        const char* name;
        const char* vendor;
        bool driver;
        const char* missing_module;
        int opens;
    } cases[] = {
        {"other vendor", "CentaurHauls", true, "", 0},
        {"vendor text is case-sensitive", "genuineintel", true, "", 0},
        {"no driver", "GenuineIntel", false, "", 1},
        {"Intel module file missing", "GenuineIntel", true, "IntelMSR.bin", 1},
        {"AMD module file missing", "AuthenticAMD", true, "AMDFamily17.bin", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        m.processor.vendor = c.vendor;
        m.driver_installed = c.driver;
        m.module_files.erase(c.missing_module);
        EXPECT_FALSE(open_cpu_sensor());
        EXPECT_EQ(m.opens["IntelMSR.bin"] + m.opens["AMDFamily17.bin"], c.opens);
        EXPECT_TRUE(m.open_modules.empty());
    }
}

TEST_F(CpuSensor, AFailedRegisterReadGivesNoReading) {
    intel(100u << 16, 38u << 16);
    {
        // The inner block destroys the sensor before the check that its module is closed.
        const auto sensor = open_cpu_sensor();
        ASSERT_TRUE(sensor);
        m.processor.msr.erase(0x1B1);
        EXPECT_EQ(read_temperature(*sensor), std::nullopt);
        // Puts the status register back and removes the target one, so each of the two reads is
        // seen to fail on its own.
        m.processor.msr.erase(0x1A2);
        m.processor.msr[0x1B1] = 38u << 16;
        EXPECT_EQ(read_temperature(*sensor), std::nullopt);
    }
    EXPECT_TRUE(m.open_modules.empty()) << "the sensor closes its module";

    emulated::fresh_machine();
    amd("AMD Ryzen 9 5950X 16-Core Processor", 0x2D000000);
    const auto sensor = open_cpu_sensor();
    ASSERT_TRUE(sensor);
    // Installed after opening, so the sensor exists and only its register read fails.
    m.fails = [](std::string_view function, auto) { return function == "ioctl_read_smn"; };
    EXPECT_EQ(read_temperature(*sensor), std::nullopt);
}

}  // namespace
}  // namespace brim
