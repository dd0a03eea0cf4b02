// The layout memory's file: what is kept comes back, what is damaged is ignored.

#include "platform/layout_memory.h"

#include "../support/temp_dir.h"
#include "../support/ui_test_support.h"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace ardvion::platform {
namespace {

// Each test gets a fresh temporary folder, so no layout file is left over from another test.
class LayoutMemoryTest : public test_support::WidgetTest {
protected:
    test_support::TempDir dir;
    // The settings folder under the scratch folder does not exist until Write or WriteFile creates
    // it.
    std::filesystem::path file = dir.Path() / "VELT" / "ardvion" / "layout.ini";

    void WriteFile(const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        // Written in binary mode, so the garbage case keeps its zero and high bytes as they are.
        std::ofstream(file, std::ios::binary) << text;
    }
    // The window takes what it wanted of the work area, centred in it (the
    // platform's frame aside).
    static void ExpectFitted(const QWidget& window, QSize wanted, const char* what)
    {
        const QRect workArea = window.screen()->availableGeometry();
        // The window gets the wanted size, capped on each side by the work area.
        EXPECT_EQ(window.size(), wanted.boundedTo(workArea.size())) << what;
        EXPECT_NEAR(window.geometry().center().x(), workArea.center().x(), 2) << what;
        // The vertical tolerance of 21 pixels is wider than the horizontal one of 2 to allow for
        // the platform's title bar.
        EXPECT_NEAR(window.geometry().center().y(), workArea.center().y(), 21) << what;
    }
};

TEST_F(LayoutMemoryTest, WrittenAndReadBack)
{
    {
        LayoutMemory memory(file);
        memory.SaveColumns("sgSaleDemands", {{2, 333}, {8, 120}});
        memory.SaveChoice("SaleSortKey", -4);
        // The first memory is destroyed at the end of this block, so the second instance reads
        // only what Write put in the file.
        ASSERT_TRUE(memory.Write()) << "the folder is made when missing";
    }
    const LayoutMemory memory(file);
    EXPECT_EQ(memory.Columns("sgSaleDemands"), (std::map<int, int>{{2, 333}, {8, 120}}));
    // A grid with nothing saved gives an empty map.
    EXPECT_EQ(memory.Columns("sgDeposits"), (std::map<int, int>{}));
    EXPECT_EQ(memory.Choice("SaleSortKey", 0), -4);
    // A choice never saved gives back the fallback passed in.
    EXPECT_EQ(memory.Choice("SaleNewOnly", 7), 7);
}

TEST_F(LayoutMemoryTest, ADamagedFileGivesTheDefaults)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"binary garbage", std::string("\x00\xff\xfe[\x01=\x02\n", 8)},
        {"a width that is no number", "[Columns]\nsgSaleDemands=2:abc,3:40\n[Choices]\nSaleSortKey=x\n"},
        {"a negative width", "[Columns]\nsgSaleDemands=2:-5\n"},
        {"a geometry that is not one", "[Window]\nGeometry=@ByteArray(nonsense)\n"},
    };
    for (const auto& c : cases) {
        WriteFile(c.text);
        const LayoutMemory memory(file);
        // A damaged entry drops the whole grid's widths, including the valid 3:40 in the second
        // case.
        EXPECT_EQ(memory.Columns("sgSaleDemands"), (std::map<int, int>{})) << c.what;
        EXPECT_EQ(memory.Choice("SaleSortKey", 0), 0) << c.what;
        QWidget window;
        memory.RestoreWindow(window, QSize(1180, 760));
        ExpectFitted(window, QSize(1180, 760), c.what);
        // A geometry that cannot be read must not leave the window maximized.
        EXPECT_FALSE(window.isMaximized()) << c.what;
    }
}

TEST_F(LayoutMemoryTest, TheFirstStartFitsTheWorkArea)
{
    QWidget window;
    // Width 5000 is capped to the work area while height 300 stays as asked.
    LayoutMemory(file).RestoreWindow(window, QSize(5000, 300));
    ExpectFitted(window, QSize(5000, 300), "a window wider than the screen");
}

}  // namespace
}  // namespace ardvion::platform
