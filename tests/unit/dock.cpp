// The dock's mouse, timer and menu decisions: tables of presses, releases, moves and ticks.
#include <gtest/gtest.h>

#include "core/context_menu.hpp"
#include "core/interaction.hpp"

namespace brim {
namespace {

TEST(Dock, HitTestFindsHandleButtonsAndPanel) {
    // A closed dock at scale 1: the 48 px handle and nothing else.
    const Rect handle{0, 0, 48, 48};
    // The circle is centred on (24, 24) with a radius of 24 px, so (24, 0) lies exactly on it and
    // still hits. The point (2, 2) is 22 px from the centre on both axes, about 31.1 px away, and
    // misses although the square contains it.
    EXPECT_EQ(hit_test(24, 24, handle, false, {}, Flow::column, 1.0f).kind, HitKind::handle);
    EXPECT_EQ(hit_test(24, 0, handle, false, {}, Flow::column, 1.0f).kind, HitKind::handle)
        << "a point on the circle belongs to the handle";
    EXPECT_EQ(hit_test(2, 2, handle, false, {}, Flow::column, 1.0f).kind, HitKind::none)
        << "the square's corners lie outside the circle";

    // An open panel: each button centre hits its button; a point inside the panel hits the body.
    const Rect panel{0, 0, 240, 300};
    // The open panel's handle stands 8 px below the panel (300 to 308) and is centred on its width
    // at x = 120. The two do not overlap, so no point tested below could belong to both.
    const Rect open_handle{96, 308, 144, 356};
    // The points come from button_centre, so this loop checks that the hit test agrees with the
    // layout rather than with copied coordinates. Comparing the whole Hit, index included, makes
    // two swapped buttons fail.
    for (const DockButton b : dock_buttons) {
        const PointF c = button_centre(Flow::column, 1.0f, panel, b);
        EXPECT_EQ(hit_test(c.x, c.y, open_handle, true, panel, Flow::column, 1.0f),
                  (Hit{HitKind::button, b}));
        EXPECT_EQ(hit_test(c.x + 17.0f, c.y, open_handle, true, panel, Flow::column, 1.0f),
                  (Hit{HitKind::button, b}))
            << "17 px from the centre is still the button";
    }
    // Half a pixel inside the right and bottom edges still counts, while x = 240, the right edge
    // itself, does not: the panel's rectangle is half-open.
    EXPECT_EQ(hit_test(239.5f, 299.5f, open_handle, true, panel, Flow::column, 1.0f).kind,
              HitKind::panel);
    EXPECT_EQ(hit_test(240, 10, open_handle, true, panel, Flow::column, 1.0f).kind, HitKind::none)
        << "the panel's right edge is outside";
}

TEST(Dock, DragThresholdAndWhatMayBeDragged) {
    // The results follow 5 px times the scale, rounded to the nearest pixel and held at 5 or more:
    // 1.25 gives 6.25 and so 6, while 0.5 gives 2.5 and is raised to 5.
    EXPECT_EQ(drag_threshold(1.0f), 5);
    EXPECT_EQ(drag_threshold(1.1f), 6);  // 1.1f is a little above 1.1: 5.5000001 rounds up
    EXPECT_EQ(drag_threshold(1.25f), 6);
    EXPECT_EQ(drag_threshold(2.0f), 10);
    EXPECT_EQ(drag_threshold(0.5f), 5);

    // A drag starts once one axis alone goes beyond the threshold, not on reaching it: 5 px at
    // scale 1 is still a click and 6 px is a drag. The move (-5, 5) is about 7.1 px long yet
    // starts none, because neither axis passes 5. A press on a button does not turn into a drag
    // even after 100 px.
    const struct {
        HitKind kind;
        std::int32_t dx, dy;
        float scale;
        bool drags;
    } cases[] = {
        {HitKind::handle, 5, 0, 1.0f, false},  {HitKind::handle, 6, 0, 1.0f, true},
        {HitKind::handle, 0, -6, 1.0f, true},  {HitKind::handle, -5, 5, 1.0f, false},
        {HitKind::panel, 7, 7, 1.0f, true},    {HitKind::button, 100, 0, 1.0f, false},
        {HitKind::handle, 10, 0, 2.0f, false}, {HitKind::handle, 11, 0, 2.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " at " << c.scale);
        Press press;
        press.kind = c.kind;
        EXPECT_EQ(starts_drag(press, c.dx, c.dy, c.scale), c.drags);
    }
}

// A click counts when the release hits the same kind, and for buttons the same index, as the
// press. A drag outranks that comparison: the same release outside gives end_drag with the
// dragging flag set and nothing without it.
TEST(Dock, WhatAReleaseDoes) {
    // The default index is a filler for presses on the handle or the panel body, where no button
    // is involved.
    auto press = [](HitKind kind, DockButton index = DockButton::menu, bool dragging = false) {
        Press p;
        p.kind = kind;
        p.index = index;
        p.dragging = dragging;
        return p;
    };
    const Hit on_handle{HitKind::handle}, outside{HitKind::none};
    const struct {
        const char* name;
        Press press;
        Hit release;
        // Set while a quick job runs. It blocks the Wi-Fi button but not the menu button, whose
        // row sets it to true to show that the context menu still opens.
        bool busy;
        ReleaseAction action;
    } cases[] = {
        {"click on the handle", press(HitKind::handle), on_handle, false,
         ReleaseAction::toggle_panel},
        {"press on the handle, release outside", press(HitKind::handle), outside, false,
         ReleaseAction::nothing},
        {"drag of the handle ends anywhere", press(HitKind::handle, DockButton::menu, true),
         outside, false, ReleaseAction::end_drag},
        {"menu button",
         press(HitKind::button, DockButton::menu),
         {HitKind::button, DockButton::menu},
         true,
         ReleaseAction::context_menu},
        {"Bluetooth button",
         press(HitKind::button, DockButton::bluetooth),
         {HitKind::button, DockButton::bluetooth},
         false,
         ReleaseAction::bluetooth_menu},
        {"Wi-Fi button",
         press(HitKind::button, DockButton::wifi),
         {HitKind::button, DockButton::wifi},
         false,
         ReleaseAction::wifi_menu},
        {"Wi-Fi button while a job runs",
         press(HitKind::button, DockButton::wifi),
         {HitKind::button, DockButton::wifi},
         true,
         ReleaseAction::nothing},
        {"released over another button",
         press(HitKind::button, DockButton::bluetooth),
         {HitKind::button, DockButton::wifi},
         false,
         ReleaseAction::nothing},
        {"panel body without a drag",
         press(HitKind::panel),
         {HitKind::panel},
         false,
         ReleaseAction::nothing},
        {"nothing pressed", press(HitKind::nothing), on_handle, false, ReleaseAction::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(release_action(c.press, c.release, c.busy), c.action);
    }
}

TEST(Dock, TheOpenPanelClosesByItself) {
    const Rect window{100, 100, 400, 500};
    // Both points sit at the limit of the half-open window: (399, 499) is its last pixel, and x =
    // 400 equals the right edge and is already outside.
    const std::pair<std::int32_t, std::int32_t> inside{399, 499}, outside{400, 200};
    const struct {
        const char* name;
        bool open, pinned, pressed;
        // Millisecond ticks, unsigned. A plain now - last with 5 and 90000 would wrap to a huge
        // idle time and close the panel, so a clock behind the stamp has to give keep.
        std::uint64_t now, last;
        std::optional<std::pair<std::int32_t, std::int32_t>> cursor;
        IdleVerdict verdict;
    } cases[] = {
        {"20 s exactly is not yet idle", true, false, false, 30000, 10000, outside,
         IdleVerdict::keep},
        {"past 20 s, cursor outside", true, false, false, 30001, 10000, outside,
         IdleVerdict::close},
        {"past 20 s, cursor resting inside", true, false, false, 30001, 10000, inside,
         IdleVerdict::touch},
        {"cursor unreadable counts as outside", true, false, false, 90000, 0, std::nullopt,
         IdleVerdict::close},
        {"pinned", true, true, false, 90000, 0, outside, IdleVerdict::keep},
        {"a press in progress", true, false, true, 90000, 0, outside, IdleVerdict::keep},
        {"closed", false, false, false, 90000, 0, outside, IdleVerdict::keep},
        {"clock behind the stamp", true, false, false, 5, 90000, outside, IdleVerdict::keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idle_check(c.open, c.pinned, c.pressed, c.now, c.last, window, c.cursor),
                  c.verdict);
    }
    // The first call is the one combination that closes the panel. The calls after it change one
    // flag each: setting any of the last four keeps the panel open, and clearing the first leaves
    // nothing to close.
    EXPECT_TRUE(closes_on_deactivation(true, false, false, false, false));
    EXPECT_FALSE(closes_on_deactivation(true, true, false, false, false));
    EXPECT_FALSE(closes_on_deactivation(true, false, true, false, false));
    EXPECT_FALSE(closes_on_deactivation(true, false, false, true, false));
    EXPECT_FALSE(closes_on_deactivation(true, false, false, false, true));
    EXPECT_FALSE(closes_on_deactivation(false, false, false, false, false));
    EXPECT_EQ(refresh_period_ms(true), 2000u);
    EXPECT_EQ(refresh_period_ms(false), 5000u);
}

TEST(Dock, FlowChangesAndSummonMoveTheHandle) {
    Settings s;
    s.position_known = true;
    s.x = 1848;
    s.y = 968;
    const Rect work{0, 0, 1920, 1040};
    // Leaving the column flow puts the handle 8 px times the scale below the top of the work area,
    // so 8 at scale 1 and 16 at scale 2, and leaves x alone. The settings still hold their default
    // flow here, the column, which is why asking for the column below moves nothing.
    EXPECT_EQ(position_for_flow(s, Flow::row_ltr, 1.0f, work), (HandlePosition{true, 1848, 8}));
    EXPECT_EQ(position_for_flow(s, Flow::row_rtl, 2.0f, work), (HandlePosition{true, 1848, 16}));
    EXPECT_EQ(position_for_flow(s, Flow::column, 1.0f, work), (HandlePosition{true, 1848, 968}));
    s.flow = Flow::row_ltr;
    EXPECT_EQ(position_for_flow(s, Flow::row_ltr, 1.0f, work), (HandlePosition{true, 1848, 968}))
        << "the flow in use keeps the position";
    // Going from one row flow to the other also resets y from 968 to 8: the test is whether the
    // flow differs, not whether a column becomes a row.
    EXPECT_EQ(position_for_flow(s, Flow::row_rtl, 1.0f, work), (HandlePosition{true, 1848, 8}));

    // The monitors meet at x = 1920, so the saved handle at x = 1848 belongs to the first. The
    // first rectangle of each pair is the whole monitor, the second its work area.
    const Monitor monitors[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}};
    EXPECT_EQ(summon_position(s, 1.0f, 100, 100, monitors), std::nullopt)
        << "cursor on the handle's monitor";
    // On the cursor's monitor the handle goes to the bottom right corner, 72 px in from both
    // edges, here (3128, 952). The saved position above has the same distances from its own work
    // area: 1920 - 72 and 1040 - 72.
    EXPECT_EQ(summon_position(s, 1.0f, 2500, 100, monitors),
              (HandlePosition{true, 3200 - 72, 1024 - 72}));
}

TEST(Dock, HiddenToggleAndGaugeMenuTexts) {
    Settings s;
    // The result tells whether the gauge is shown afterwards. The first toggle removes just the
    // first "ram", leaving {cpu, ram} and returning false; the second removes the other and
    // returns true; "battery" was not hidden, so it is appended and the result is false.
    s.hidden = {"ram", "cpu", "ram"};
    EXPECT_FALSE(toggle_hidden(s, "ram")) << "a key hidden twice needs two toggles";
    EXPECT_EQ(s.hidden, (std::vector<std::string>{"cpu", "ram"}));
    EXPECT_TRUE(toggle_hidden(s, "ram"));
    EXPECT_FALSE(toggle_hidden(s, "battery"));
    EXPECT_EQ(s.hidden, (std::vector<std::string>{"cpu", "battery"}));

    // The key picks the form: cpu and gpu put the label in brackets, a key beginning with "disk_"
    // puts "Disk " before it, even with nothing after the underscore, and other keys, plain "disk"
    // included, show the label as it is.
    EXPECT_EQ(gauge_menu_text("cpu", "i7-12700H"), "CPU (i7-12700H)");
    EXPECT_EQ(gauge_menu_text("gpu", "RTX 3060"), "GPU (RTX 3060)");
    EXPECT_EQ(gauge_menu_text("disk_C", "C:"), "Disk C:");
    EXPECT_EQ(gauge_menu_text("disk_", "x"), "Disk x");
    EXPECT_EQ(gauge_menu_text("disk", "Disk 0"), "Disk 0");
    EXPECT_EQ(gauge_menu_text("net_up", "Up"), "Up");
}

TEST(Dock, ContextMenuItemsIdsAndMarks) {
    Settings s;
    s.flow = Flow::row_rtl;
    s.pinned = true;
    s.topmost = false;
    s.hidden = {"ram"};
    const KeyLabel gauges[] = {{"cpu", "i5"}, {"ram", "RAM"}};
    const auto entries = gauge_entries(gauges, s);
    // The last argument is the mark of "Start with Windows", which is passed in rather than read
    // from the settings. The notify and full-screen marks expected below rest on the defaults of
    // Settings, since this test has not set them yet.
    const auto menu = context_menu(entries, s, true);

    // The whole menu, every text, id and mark written out: a swapped id or a changed text fails.
    using K = MenuItem::Kind;
    const MenuItem sep{K::separator, {}, 0, false, false, {}};
    auto text = [](const char* t, std::uint32_t id, bool checked = false) {
        return MenuItem{K::text, t, id, checked, false, {}};
    };
    // Gauge ids are 100 plus the position in the gauge list, and a gauge is checked while it is
    // not hidden, so "ram" at position 1 has id 101 and no mark. Items that carry no command have
    // id 0.
    const std::vector<MenuItem> expected = {
        MenuItem{K::text, "Quorrel Studio", 0, false, true, {}},
        sep,
        MenuItem{
            K::popup, "Gauges", 0, false, false, {text("CPU (i5)", 100, true), text("RAM", 101)}},
        MenuItem{K::popup,
                 "Layout",
                 0,
                 false,
                 false,
                 {text("Column", 10), text("Row, left to right", 11),
                  text("Row, right to left", 12, true)}},
        sep,
        text("Wi-Fi networks\u2026", 6),
        text("Bluetooth devices\u2026", 5),
        sep,
        text("Keep panel open (pin)", 1, true),
        text("Always on top", 2, false),
        text("Start with Windows", 3, true),
        text("Notify when critical", 8, true),
        text("Hide over full-screen programs", 9, true),
        sep,
        text("Exit", 4),
    };
    // This has to stop the test on a mismatch, because the loop below indexes menu by the length
    // of expected.
    ASSERT_EQ(menu.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(menu[i], expected[i]) << "item " << i << " " << expected[i].text;

    // The marks follow the settings.
    s.pinned = false;
    s.topmost = true;
    s.flow = Flow::column;
    s.hide_fullscreen = false;
    const auto other = context_menu(entries, s, false);
    // The indices are positions in the list written out above, separators included: 8 is the pin,
    // 12 the full-screen item. Inserting or moving an item there means renumbering these lines.
    EXPECT_FALSE(other[8].checked);
    EXPECT_TRUE(other[9].checked);
    EXPECT_FALSE(other[10].checked);
    EXPECT_TRUE(other[11].checked);
    EXPECT_FALSE(other[12].checked);
    s.notify = false;
    // The menu is built anew because other is a snapshot taken before notify was switched off, so
    // its own item 11 stays checked.
    EXPECT_FALSE(context_menu(entries, s, false)[11].checked);
    EXPECT_TRUE(other[3].children[0].checked);
    EXPECT_FALSE(other[3].children[2].checked);

    // The quotes keep a path with blanks in one piece; without them the program path would end at
    // the blank after "C:\Program".
    EXPECT_EQ(autostart_command("C:\\Program Files\\Brimlight\\brimlight.exe"),
              "\"C:\\Program Files\\Brimlight\\brimlight.exe\"");
}

// Two quick jobs can run at once (the second begun from the context menu): the end of one leaves
// the other busy, and the ring shows the newest job that still runs.
TEST(Dock, AJobsEndClearsOnlyItsOwnButtonsBusy) {
    using enum DockButton;
    const BusyJobs idle{};
    const BusyJobs wifi_runs = job_begun(idle, wifi);
    // The fields are busy, the button shown, then the Wi-Fi and Bluetooth flags. job_begun returns
    // a new value and leaves its argument as it was, so wifi_runs can serve again as a starting
    // state below.
    EXPECT_EQ(wifi_runs, (BusyJobs{true, wifi, true, false}));
    const BusyJobs both = job_begun(wifi_runs, bluetooth);
    EXPECT_EQ(both, (BusyJobs{true, bluetooth, true, true})) << "the newest job is drawn";
    const struct {
        const char* name;
        BusyJobs before;
        DockButton ended;
        BusyJobs after;
    } cases[] = {
        {"the only job ends", wifi_runs, wifi, idle},
        {"the other button's end leaves Wi-Fi busy",
         wifi_runs,
         bluetooth,
         {true, wifi, true, false}},
        {"the newest of two ends", both, bluetooth, {true, wifi, true, false}},
        {"the older of two ends", both, wifi, {true, bluetooth, false, true}},
        {"Bluetooth alone, Wi-Fi's end",
         job_begun(idle, bluetooth),
         wifi,
         {true, bluetooth, false, true}},
        {"busy with no job's flag ends at any end", {true, menu, false, false}, wifi, idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ending a job clears that button's flag, and busy then follows from the flags left. With
        // both running, the end of Bluetooth moves the ring back to Wi-Fi, whereas the end of
        // Wi-Fi leaves it on Bluetooth. A busy state with neither flag set becomes idle at any
        // end.
        const BusyJobs after = job_ended(c.before, c.ended);
        EXPECT_EQ(after.busy, c.after.busy);
        EXPECT_EQ(after.wifi, c.after.wifi);
        EXPECT_EQ(after.bluetooth, c.after.bluetooth);
        // The shown button has a meaning only while something runs, so an idle result may keep any
        // value there.
        if (c.after.busy) {
            EXPECT_EQ(after.shown, c.after.shown);
        }
    }
    EXPECT_EQ(job_begun(idle, menu), idle) << "the menu button runs no job";
}

}  // namespace
}  // namespace brim
