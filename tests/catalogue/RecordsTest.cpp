/*
 * Tests the catalogue record helpers: the little-endian binary layout of GPS-fix and calibration
 * blobs, and how malformed blobs read back. They also cover the defaults and equality of
 * calibration values, the calibration-setting lookup tables, and the text forms. Finally they test
 * the row readers that build records from an SQLite result row. The row-reader tests use an
 * in-memory database and literal SELECTs, so column position alone decides which field each value
 * lands in.
 */
#include "catalogue/Records.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Ostrolux
{
namespace
{

// Builds a std::string from Size bytes so that embedded zero bytes still take part in comparisons.
std::string Bytes(const VByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data), buffer.Size);
}

// The view does not own its bytes, so the string must outlive it.
VBlobView View(const std::string& bytes)
{
    return VBlobView{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

TEST(CatalogueBlobs, GpsFixesLayoutIsLittleEndianAndRoundTrips)
{
    const std::vector<VGpsFix> fixes = {VGpsFix(VDateTime(std::int64_t{0x0102030405060708}), 1.0, -2.0),
                                        VGpsFix(VDateTime(std::int64_t{-5}), -40.5, 147.25)};
    // Layout: a 4-byte count, then 24 bytes per fix (an 8-byte time, then the latitude and
    // longitude doubles). Two fixes give 4 + 48 = 52 bytes.
    const VByteBuffer blob = WriteGpsFixesBlob(fixes);
    ASSERT_EQ(blob.Size, 4u + 2 * 24);
    const std::string bytes = Bytes(blob);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    EXPECT_EQ(bytes.substr(12, 8), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)); // 1.0
    EXPECT_EQ(bytes.substr(20, 8), std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)); // -2.0
    // The time -5 is stored as two's complement, low byte first.
    EXPECT_EQ(bytes.substr(28, 8), std::string("\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));

    const std::vector<VGpsFix> back = ReadGpsFixesBlob(blob.View());
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        // Exact comparison: the round trip must keep every bit of the time and of both doubles.
        EXPECT_EQ(back[i].Time, fixes[i].Time);
        EXPECT_EQ(back[i].Latitude, fixes[i].Latitude);
        EXPECT_EQ(back[i].Longitude, fixes[i].Longitude);
    }
}

TEST(CatalogueBlobs, CalibrationsLayoutIsPacked25Bytes)
{
    const std::vector<VCalValue> values = {VCalValue(1, true, 38.5, 1, 0x1122334455667788),
                                           VCalValue(3, false, 0.25, 0, -1)};
    // Each value is 25 packed bytes: a 4-byte setting id, a 1-byte flag, an 8-byte value, a 4-byte
    // frequency data type and an 8-byte group id. Two values give 4 + 2*25 = 54 bytes, so the
    // second starts at offset 29.
    const VByteBuffer blob = WriteCalibrationsBlob(values);
    ASSERT_EQ(blob.Size, 54u);
    const std::string bytes = Bytes(blob);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes[8], '\x01');
    double value = 0;
    // The value sits at the unaligned offset 9, so it is copied out rather than read through a
    // cast pointer.
    std::memcpy(&value, bytes.data() + 9, 8);
    EXPECT_EQ(value, 38.5);
    EXPECT_EQ(bytes.substr(17, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(21, 8), std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));
    EXPECT_EQ(bytes.substr(29, 4), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(bytes[33], '\x00');
    EXPECT_EQ(bytes.substr(46, 8), std::string(8, '\xFF'));

    const std::vector<VCalValue> back = ReadCalibrationsBlob(View(bytes));
    ASSERT_EQ(back.size(), 2u);
    // Equality ignores the group id (see the equality test), so each group id is checked on its
    // own.
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[0].CalGroupID, 0x1122334455667788);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(back[1].CalGroupID, -1);
}

TEST(CatalogueBlobs, MalformedBlobsReadAsEmpty)
{
    const std::string countOnly("\x00\x00\x00\x00", 4);
    std::string twoClaimed("\x02\x00\x00\x00", 4);
    // The claimed count needs 4 + 48 bytes but only 28 exist. The huge blob claims 0xFFFFFFFF
    // values with room for one. extraByte carries one byte more than a single 25-byte value needs.
    twoClaimed.append(24, '\0'); // 28 bytes: not 4 + 48
    std::string huge("\xFF\xFF\xFF\xFF", 4);
    huge.append(25, '\0');
    std::string extraByte("\x01\x00\x00\x00", 4);
    extraByte.append(26, '\0');

    EXPECT_TRUE(ReadGpsFixesBlob(VBlobView{}).empty());
    EXPECT_TRUE(ReadGpsFixesBlob(View(countOnly)).empty());
    EXPECT_TRUE(ReadGpsFixesBlob(View(twoClaimed)).empty());
    // Three bytes are too short to hold even the count.
    EXPECT_TRUE(ReadGpsFixesBlob(View(std::string("\x01\x00\x00", 3))).empty());
    EXPECT_TRUE(ReadCalibrationsBlob(VBlobView{}).empty());
    EXPECT_TRUE(ReadCalibrationsBlob(View(countOnly)).empty());
    EXPECT_TRUE(ReadCalibrationsBlob(View(huge)).empty());
    EXPECT_TRUE(ReadCalibrationsBlob(View(extraByte)).empty());

    // An empty vector is the count alone.
    EXPECT_EQ(Bytes(WriteGpsFixesBlob({})), countOnly);
    EXPECT_EQ(Bytes(WriteCalibrationsBlob({})), countOnly);
}

TEST(CatalogueRecords, CalValueDefaultsAndEquality)
{
    const VCalValue value;
    // The default value is the smallest positive normal double. It sits alongside group -1,
    // setting 0 and no value.
    EXPECT_EQ(value.Value, 2.2250738585072014e-308);
    EXPECT_EQ(value.Value, std::numeric_limits<double>::min());
    EXPECT_EQ(value.CalGroupID, -1);
    EXPECT_EQ(value.CalSettingID, 0);
    EXPECT_FALSE(value.HasValue);

    // Values that differ only in group id compare equal.
    EXPECT_EQ(VCalValue(1, true, 38, 1, 4), VCalValue(1, true, 38, 1, 9));
    EXPECT_NE(VCalValue(1, true, 38, 1, 4), VCalValue(1, true, 38, 2, 4));
    EXPECT_NE(VCalValue(1, true, 38, 1, 4), VCalValue(1, false, 38, 1, 4));
    // NaN never equals itself, so the value is compared with plain double ==.
    EXPECT_NE(VCalValue(1, true, NAN, 1, 4), VCalValue(1, true, NAN, 1, 4));

    EXPECT_EQ(VDBCalibration(1, L"Frequency"), VDBCalibration(1, L"Frequency"));
    // Names compare case-sensitively.
    EXPECT_NE(VDBCalibration(1, L"Frequency"), VDBCalibration(1, L"frequency"));
}

TEST(CatalogueRecords, CalSettingTables)
{
    struct Case
    {
        std::uint32_t Id;
        const wchar_t* Name;
        const wchar_t* Unit;
        int Decimals;
    };
    // Ids outside 1 to 5, including 0, 6 and 0xFFFFFFFF, give an empty name and unit and 4
    // decimals.
    const Case cases[] = {
        {0, L"", L"", 4},
        {1, L"Frequency", L"kHz", 2},
        {2, L"Transmitted pulse length", L"ms", 3},
        {3, L"Transmitted power", L"W", 5},
        {4, L"Start frequency", L"kHz", 2},
        {5, L"End frequency", L"kHz", 2},
        {6, L"", L"", 4},
        {0xFFFFFFFFu, L"", L"", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(GetCalSettingName(c.Id), c.Name);
        EXPECT_EQ(GetCalSettingUnit(c.Id), c.Unit);
        VCalValue value;
        // 0xFFFFFFFF becomes -1 as a 32-bit signed id, so the decimals lookup also sees a negative
        // id.
        value.CalSettingID = static_cast<std::int32_t>(c.Id);
        EXPECT_EQ(GetCalSettingDecimals(value), c.Decimals);
    }
}

TEST(CatalogueRecords, TextForms)
{
    EXPECT_EQ(ToString(VDBCalibration(2, L"Transmitted pulse length")),
              L"[Cal Id:2, Cal Name:'Transmitted pulse length']");
    // The last VDateTime argument counts tenths of a millisecond: 80 prints as .008, and 100
    // matches .010 further on. The position prints longitude first, with six decimals.
    EXPECT_EQ(ToString(VGpsFix(VDateTime(2019, 3, 4, 5, 6, 7, 80), -40.5, 147.25)),
              L"[GpsFix Time: 2019-03-04 05:06:07.008, Position: <147.250000, -40.500000>]");
    EXPECT_EQ(
        ToString(VDataFileCalValue{12, VCalValue(1, true, 38.5, 2, -1)}),
        L"DataFileID: 12\nHasValue; 1\nCalSettingID: 1\nValue: 38.500000\nFreqDataType: 2\nCalGroupID: -1\n");
    EXPECT_EQ(ToString(VDataFileCalValue{std::nullopt, VCalValue()}).substr(0, 20), L"DataFileID: <none>\nH");
}

// Reads one row of a literal SELECT through a record's row reader.
class RowReaderTest : public ::testing::Test
{
protected:
    // Each test gets a fresh in-memory database, closed in TearDown.
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK); }
    void TearDown() override
    {
        sqlite3_finalize(Statement);
        sqlite3_close(Db);
    }

    // Finalizes any earlier statement first, so one test can read several rows. A null statement
    // is a no-op for sqlite3_finalize. The statement must yield a row; the record is then read
    // from its columns by position.
    template <typename T> T Read(const std::string& sql)
    {
        sqlite3_finalize(Statement);
        Statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db, sql.c_str(), -1, &Statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(Db);
        EXPECT_EQ(sqlite3_step(Statement), SQLITE_ROW);
        return ReadRow<T>(VSqliteRow(Statement));
    }

    sqlite3* Db = nullptr;
    sqlite3_stmt* Statement = nullptr;
};

TEST_F(RowReaderTest, LocationTypeCalibrationAndCalValue)
{
    // A NULL scan time gives an empty optional, and the integer 1 reads as true.
    const VDBLocation unscanned = Read<VDBLocation>("SELECT 7, '/data/survey', NULL, 1");
    EXPECT_EQ(unscanned.LocationID, 7);
    EXPECT_EQ(unscanned.Path, L"/data/survey");
    EXPECT_FALSE(unscanned.LastScannedOn.has_value());
    EXPECT_TRUE(unscanned.IsAvailable);

    const VDBLocation scanned = Read<VDBLocation>("SELECT 8, 'x', '2020-05-06 07:08:09.010', 0");
    ASSERT_TRUE(scanned.LastScannedOn.has_value());
    EXPECT_EQ(*scanned.LastScannedOn, VDateTime(2020, 5, 6, 7, 8, 9, 100));
    EXPECT_FALSE(scanned.IsAvailable);

    // 4278190080 is above the 32-bit signed range; the reader must still yield it as 0xFF000000
    // unsigned.
    const VDBDataType type = Read<VDBDataType>("SELECT 4278190080, 'Echo sounder'");
    EXPECT_EQ(type.DataTypeID, 0xFF000000u);
    EXPECT_EQ(type.DataTypeName, L"Echo sounder");

    EXPECT_EQ(Read<VDBCalibration>("SELECT 3, 'Transmitted power'"), VDBCalibration(3, L"Transmitted power"));

    // A NULL value gives an empty optional, and a NULL frequency type reads as 0.
    const VDBCalValue noValue = Read<VDBCalValue>("SELECT 1, 'Frequency', 12, NULL, NULL");
    EXPECT_EQ(noValue.CalValueID, 12);
    EXPECT_FALSE(noValue.Value.has_value());
    EXPECT_EQ(noValue.FreqDataType, 0);
    const VDBCalValue withValue = Read<VDBCalValue>("SELECT 1, 'Frequency', 13, 38.25, 2");
    EXPECT_EQ(withValue.Value, 38.25);
    EXPECT_EQ(withValue.FreqDataType, 2);
}

TEST_F(RowReaderTest, DataFileColumnsByPosition)
{
    const std::vector<VGpsFix> fixes = {VGpsFix(VDateTime(2020, 1, 1), 10, 20)};
    const std::vector<VCalValue> cals = {VCalValue(1, true, 38, 1, 5)};
    const VByteBuffer gps = WriteGpsFixesBlob(fixes);
    const VByteBuffer cal = WriteCalibrationsBlob(cals);
    sqlite3_finalize(Statement);
    // Twenty-one columns in field order. The two ? parameters take the GPS blob and the
    // calibration blob. Notes has no column and stays empty.
    ASSERT_EQ(sqlite3_prepare_v2(
                  Db,
                  "SELECT 5, 2, 'a.raw', '/d/', 3221225472, '2020-01-01 00:00:00.000', 1, 'h', 's', "
                  "2147483648, 'Type', '2020-01-02 00:00:00.000', 'bad', NULL, 1.5, -2, NULL, ?, 1, ?, 99",
                  -1, &Statement, nullptr),
              SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the blob bytes when they are bound.
    sqlite3_bind_blob(Statement, 1, gps.Data, static_cast<int>(gps.Size), SQLITE_TRANSIENT);
    sqlite3_bind_blob(Statement, 2, cal.Data, static_cast<int>(cal.Size), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(Statement), SQLITE_ROW);
    const VDBDataFile file = ReadRow<VDBDataFile>(VSqliteRow(Statement));
    EXPECT_EQ(file.DataFileID, 5);
    EXPECT_EQ(file.LocationID, 2);
    EXPECT_EQ(file.FileName, L"a.raw");
    EXPECT_EQ(file.FileLocation, L"/d/");
    // 3221225472 needs more than 32 bits, so FileSize must hold 64-bit values.
    EXPECT_EQ(file.FileSize, 3221225472);
    EXPECT_EQ(file.FileLastModifiedTime, VDateTime(2020, 1, 1));
    EXPECT_TRUE(file.RemoteFile);
    EXPECT_EQ(file.Hash, L"h");
    EXPECT_EQ(file.LastScanId, L"s");
    EXPECT_EQ(file.DataTypeID, 0x80000000u);
    EXPECT_EQ(file.DataTypeName, L"Type");
    EXPECT_EQ(file.StartTime, VDateTime(2020, 1, 2));
    // The text 'bad' is not a date, so StopTime reads as an invalid time instead of failing the
    // row.
    EXPECT_TRUE(file.StopTime.IsInvalid());
    EXPECT_FALSE(file.MinLatitude.has_value());
    EXPECT_EQ(file.MaxLatitude, 1.5);
    // The integer -2 reads as the double -2.0 for an optional coordinate.
    EXPECT_EQ(file.MinLongitude, -2.0);
    EXPECT_FALSE(file.MaxLongitude.has_value());
    ASSERT_EQ(file.GpsFixes.size(), 1u);
    EXPECT_EQ(file.GpsFixes[0].Longitude, 20);
    EXPECT_TRUE(file.IsLocationAvailable);
    ASSERT_EQ(file.Calibrations.size(), 1u);
    EXPECT_EQ(file.Calibrations[0], cals[0]);
    EXPECT_EQ(file.PingCount, 99);
    EXPECT_TRUE(file.Notes.empty());
}

} // namespace
} // namespace Ostrolux
