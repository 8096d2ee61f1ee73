#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "journal/TitlePicture.h"

namespace sectavel {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

struct Pixel {
    int r, g, b;
};

// Pixel (x, y) counted from the top-left corner of the bottom-up 24-bit picture.
Pixel pixelAt(const std::vector<std::uint8_t>& bmp, int x, int y) {
    const std::size_t rowBytes = (kTitlePictureWidth * 3 + 3) / 4 * 4;
    const std::size_t at = 54 + static_cast<std::size_t>(kTitlePictureHeight - 1 - y) * rowBytes +
                           static_cast<std::size_t>(x) * 3;
    return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

TEST(TitlePictureTest, IsA359By167TwentyFourBitBmp) {
    const std::vector<std::uint8_t> bmp = titlePictureBmp();
    const std::size_t rowBytes = 1080;  // 359 x 3 = 1077, padded to a multiple of 4
    ASSERT_EQ(bmp.size(), 54 + rowBytes * 167);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());  // file size
    EXPECT_EQ(le32(bmp, 10), 54u);        // pixel data offset
    EXPECT_EQ(le32(bmp, 14), 40u);        // BITMAPINFOHEADER
    EXPECT_EQ(le32(bmp, 18), 359u);       // width
    EXPECT_EQ(le32(bmp, 22), 167u);       // height, positive: bottom-up
    EXPECT_EQ(le16(bmp, 26), 1u);         // planes
    EXPECT_EQ(le16(bmp, 28), 24u);        // bits per pixel
    EXPECT_EQ(le32(bmp, 30), 0u);         // BI_RGB
    EXPECT_EQ(le32(bmp, 34), rowBytes * 167);
    for (std::size_t row = 0; row < 167; ++row)
        for (std::size_t pad = 1077; pad < rowBytes; ++pad)
            ASSERT_EQ(bmp[54 + row * rowBytes + pad], 0) << row;
    EXPECT_EQ(titlePictureBmp(), bmp);  // the same bytes every time
}

TEST(TitlePictureTest, DarkBlueBandWithARedSignRing) {
    const std::vector<std::uint8_t> bmp = titlePictureBmp();
    const Pixel sky = pixelAt(bmp, 2, 2);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_LT(sky.r + sky.g + sky.b, 150);
    const Pixel ring = pixelAt(bmp, 84, 83 - 53);  // between the white disc and the ring's edge
    EXPECT_GT(ring.r, 150);
    EXPECT_LT(ring.g, 60);
    const Pixel disc = pixelAt(bmp, 84 - 40, 83);
    EXPECT_GT(disc.r + disc.g + disc.b, 700);
}

}  // namespace
}  // namespace sectavel
