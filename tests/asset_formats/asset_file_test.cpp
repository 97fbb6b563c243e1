// The shared conventions of the asset files: mip-chain and block sizes, the
// error convention, and where asset files are found.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "asset_formats/asset_file.h"
#include "asset_formats/asset_path.h"

namespace {

TEST(MipChains, LevelsPixelsAndBlockBytes) {
  EXPECT_EQ(assets::fullMipCount(1, 1), 1u);
  EXPECT_EQ(assets::fullMipCount(256, 64), 9u);
  EXPECT_EQ(assets::fullMipCount(300, 5), 9u);
  EXPECT_EQ(assets::mipChainPixels(5, 3, 3), 15u + 2u + 1u);
  EXPECT_EQ(assets::bcChainBytes(1, 4, 4, 3), 24u);
  EXPECT_EQ(assets::bcChainBytes(5, 8, 8, 4), 64u + 16u + 16u + 16u);
  EXPECT_EQ(assets::bcLevelBytes(1, 3, 3), 8u);
  EXPECT_EQ(assets::bcBlockBytes(4), 8u);
  EXPECT_EQ(assets::bcBlockBytes(5), 16u);
}

TEST(ErrorConvention, ANullPointerMakesASilentFalse) {
  EXPECT_FALSE(assets::fail(nullptr, "can't open"));
  std::string error = "before";
  EXPECT_FALSE(assets::fail(&error, "can't open"));
  EXPECT_EQ(error, "can't open");
  EXPECT_FALSE(assets::fail(&error, error));
  EXPECT_EQ(error, "can't open");
}

TEST(Fields, LittleEndianReadsStopAtTheEnd) {
  std::istringstream in(std::string("MAT1\x01\x02\x03\x04\xff", 9));
  EXPECT_TRUE(assets::checkMagic(in, "MAT1"));
  std::uint32_t v = 0;
  EXPECT_TRUE(assets::readU32(in, v));
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(assets::bytesLeft(in), 1u);
  EXPECT_FALSE(assets::readU32(in, v));
}

TEST(AssetPath, TheSourceTreeFolderWinsWhenTheFileIsThere) {
  const std::string tuning = assets::assetPath("tuning.txt");
  EXPECT_EQ(std::filesystem::path(tuning), std::filesystem::path(ORVANE_SOURCE_ASSETS) / "tuning.txt");
  // A missing file falls back to the program folder's assets, unchecked and
  // never relative to the working folder.
  const std::filesystem::path missing = assets::assetPath("no/such/file.smc");
  EXPECT_TRUE(missing.is_absolute());
  EXPECT_EQ(missing.parent_path().parent_path().parent_path().filename(), "assets");
  EXPECT_TRUE(std::filesystem::path(assets::uiFontPath()).is_absolute());
}

}  // namespace
