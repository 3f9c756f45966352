#include <gtest/gtest.h>

#include "components/KavroIcon.h"

namespace kavro {
namespace {

// The images are compiled into a static library; they must survive linking into a program.
TEST(KavroIconTest, CarriesThe16_32And48PixelImages) {
    const QIcon icon = kavroIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int px : {16, 32, 48}) {
        SCOPED_TRACE(px);
        EXPECT_TRUE(sizes.contains(QSize(px, px)));
        EXPECT_EQ(icon.pixmap(px, px).size(), QSize(px, px));
    }
}

}  // namespace
}  // namespace kavro
