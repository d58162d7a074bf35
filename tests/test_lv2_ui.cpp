// The bundle's LV2 UI (varnel_ui.so, loaded from the built bundle as hosts load it) in X11
// windows of a UI host of the test's own, on an X server of its own (tests/rigs/with-xvfb.sh):
// what it shows against `varnel editor --png` of the same state; a knob and a button worked
// with the server's pointer (XTest), and what the host's write function and touch feature
// hear; the control ports' and meters' events; instantiations that must fail; its exports.
//
// The pixels equal the program's only when the UI is driven as the program drives its window
// (one change per idle, then composed whole by an exposure): a blend's rounding remembers the
// order of the paints (tests/test_x11_editor.cpp).
#include "ports.h"
#include "x11_editor_test.h"

#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using varnel_lv2::portOfParam;

// What the UI told its host: the control ports written, each with the ports held (touched)
// at that moment, the touches in order, and the size it asked for.
struct Write {
    std::uint32_t port;
    float value;
    std::set<std::uint32_t> held;
};
struct Ui_Host {
    std::vector<Write> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    std::set<std::uint32_t> held;
    int width = 0, height = 0;

    static void write(LV2UI_Controller c, std::uint32_t port, std::uint32_t size,
                      std::uint32_t protocol, const void* buffer) {
        auto& h = *static_cast<Ui_Host*>(const_cast<void*>(c));
        EXPECT_EQ(size, sizeof(float));
        EXPECT_EQ(protocol, 0u);
        h.writes.push_back({port, *static_cast<const float*>(buffer), h.held});
    }
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        auto& h = *static_cast<Ui_Host*>(handle);
        h.touches.emplace_back(port, grabbed);
        if (grabbed)
            h.held.insert(port);
        else
            h.held.erase(port);
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height) {
        auto& h = *static_cast<Ui_Host*>(handle);
        h.width = width, h.height = height;
        return 0;
    }
};

// The conversions of lv2/ports.h ask a built application: the layout's.
float port_value(int index, float hostValue) {
    return varnel_lv2::portValueOf(editor_layout().application, index, hostValue);
}

// What a screen of an in-memory editor shows, as X11_Host reads a window.
std::vector<std::uint32_t> rgb_of(const ZT_Win_Mem& w) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < std::size_t(w.width) * w.height; ++i) {
        const ZT_Pix_A32 p = w.screen.pixels[i];
        out.push_back(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
    }
    return out;
}

// Options of an instantiation: what the host leaves out or gives wrong.
struct Offer {
    bool parent = true;
    unsigned long parentId = 0; // instead of the host's frame, when not 0
    const char* plugin = varnel_lv2::pluginUri;
};

class Lv2Ui : public X11_Editor_Test {
protected:
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idling = nullptr;
    Ui_Host host;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;

    void SetUp() override {
        Folder_Test::SetUp();
        ASSERT_TRUE(x.display) << "no X server: run under tests/rigs/with-xvfb.sh";
        module = dlopen(VARNEL_LV2_UI_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(module) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
        ASSERT_TRUE(entry);
        descriptor = entry(0);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_STREQ(descriptor->URI, varnel_lv2::uiUri);
        ASSERT_TRUE(descriptor->extension_data);
        idling = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_TRUE(idling && idling->idle);
        EXPECT_EQ(descriptor->extension_data(LV2_UI__showInterface), nullptr);
        frame = x.topLevel(100, 100, W, H);
        ASSERT_NE(frame, 0u);
    }
    void TearDown() override {
        close();
        if (module) dlclose(module);
        Folder_Test::TearDown();
    }

    // The features' data live as long as the fixture: a UI may keep them.
    LV2UI_Resize resizing{&host, Ui_Host::resize};
    LV2UI_Touch touching{&host, Ui_Host::touch};

    LV2UI_Handle instantiate(const Offer& o = {}) {
        const unsigned long parent = o.parentId ? o.parentId : frame;
        const LV2_Feature parentF{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature resizeF{LV2_UI__resize, &resizing};
        const LV2_Feature touchF{LV2_UI__touch, &touching};
        const LV2_Feature idleF{LV2_UI__idleInterface, nullptr};
        std::vector<const LV2_Feature*> features = {&resizeF, &touchF, &idleF};
        if (o.parent) features.push_back(&parentF);
        features.push_back(nullptr);
        return descriptor->instantiate(descriptor, o.plugin, "/nowhere/varnel.lv2/", Ui_Host::write,
                                       &host, &widget, features.data());
    }
    void open() {
        ui = instantiate();
        ASSERT_TRUE(ui);
    }
    void close() {
        if (ui) descriptor->cleanup(ui);
        ui = nullptr;
    }
    int idle() { return idling->idle(ui); }
    void hostIdle() override { idle(); }
    void portEvent(std::uint32_t port, float value) {
        descriptor->port_event(ui, port, sizeof value, 0, &value);
    }
    // What the UI shows once composed whole again, as the program repaints before it writes:
    // an exposure, then the host's idle twice (an exposure may come late).
    std::vector<std::uint32_t> composed() {
        x.expose(editor());
        idle();
        idle();
        return x.pixels(editor(), W, H);
    }
};

// The window in the host's frame, of the editor's size, which the UI asks the host for; the
// widget handed back is that window. The defaults' pixels, and host values through control
// port events, one per idle: each as the program draws it; the UI tells the host nothing of
// them (no echo).
TEST_F(Lv2Ui, ShowsWhatTheProgramDrawsAndFollowsTheControlPorts) {
    const std::vector<std::pair<int, float>> changes = {{5, 1.0f}, {10, 0.2f}, {8, 0.9f}};
    const Picture defaults = program({});
    const Picture changed = program({"--param", "5=1", "--param", "10=0.2", "--param", "8=0.9"});
    for (bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "defaults");
        open();
        EXPECT_EQ(host.width, W);
        EXPECT_EQ(host.height, H);
        ASSERT_NE(editor(), 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(widget), editor());
        int w = 0, h = 0;
        ASSERT_TRUE(x.size(editor(), w, h));
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        EXPECT_EQ(idle(), 0) << "the window is open";
        if (change)
            for (const auto& [index, value] : changes) {
                portEvent(portOfParam(index), port_value(index, value));
                idle();
            }
        const std::vector<std::uint32_t> now = composed();
        const Pixel_Difference d = compare(now, change ? changed : defaults);
        EXPECT_EQ(d.count, 0) << d.first;
        EXPECT_GT(compare(now, change ? defaults : changed).count, 100);
        EXPECT_TRUE(host.writes.empty());
        close();
        EXPECT_EQ(editor(), 0u) << "cleanup closes the window";
    }
}

// The main level knob (port 10, dB) pressed and dragged up, and voice 3's switch (port 6)
// clicked, with the server's pointer: the knob's port is written in dB, each value of the
// drag while the host holds it (touch) and the last one what the program's knob gives after
// the same actions; the switch writes its one new value, untouched. The window then shows
// what the program draws after the same actions.
TEST_F(Lv2Ui, AKnobDraggedAndAButtonPressedWriteTheControlPorts) {
    ASSERT_TRUE(x.canFake()) << "the server has no XTest";
    open();
    const Point knob{67 + 16, 117 + 16}, up{83, 121};
    const Point button = middle_of(ZT_Application::W_VBUTT + 2);
    const std::uint32_t levelPort = portOfParam(7), switchPort = portOfParam(3);

    // The program's application after the same pointer actions.
    ZT_Main_Headless same;
    ZT_Win_Mem* mem = same.openEditor();
    ASSERT_TRUE(mem);
    const float defaultLevel = port_value(7, same.getParameter(7));
    const float defaultSwitch = port_value(3, same.getParameter(3));
    mem->move(knob.x, knob.y), mem->press(knob.x, knob.y), mem->move(up.x, up.y);
    mem->move(up.x, up.y), mem->release();
    mem->move(button.x, button.y), mem->press(button.x, button.y);
    mem->move(button.x, button.y), mem->release();

    drag(knob, up);
    ASSERT_FALSE(host.writes.empty());
    float last = defaultLevel;
    for (const Write& w : host.writes) {
        EXPECT_EQ(w.port, levelPort);
        EXPECT_EQ(w.held, std::set<std::uint32_t>{levelPort}) << "a value outside the touch";
        EXPECT_GE(w.value, last);
        EXPECT_LE(w.value, 0.0f);
        last = w.value;
    }
    EXPECT_GT(last, defaultLevel);
    EXPECT_EQ(last, port_value(7, same.getParameter(7)));
    const std::vector<std::pair<std::uint32_t, bool>> touched = {{levelPort, true},
                                                                 {levelPort, false}};
    EXPECT_EQ(host.touches, touched);

    const std::size_t before = host.writes.size();
    drag(button, button);
    ASSERT_EQ(host.writes.size(), before + 1);
    EXPECT_EQ(host.writes.back().port, switchPort);
    EXPECT_EQ(host.writes.back().value, 1.0f - defaultSwitch);
    EXPECT_EQ(host.writes.back().value, port_value(3, same.getParameter(3)));
    EXPECT_TRUE(host.writes.back().held.empty()) << "a switch is no touch";
    EXPECT_EQ(host.touches, touched);

    const Picture picture =
        program(mouse("press", knob) + mouse("move", up) + mouse("release", up) +
                mouse("press", button) + mouse("release", button));
    const Pixel_Difference d = compare(composed(), picture);
    EXPECT_EQ(d.count, 0) << d.first;
}

// The three meter outputs' events, one set per idle, move the level display as processing
// moves it in the program's application given the same levels; out-of-range and NaN levels
// are clamped or dropped as the display's own.
TEST_F(Lv2Ui, TheMeterOutputsMoveTheLevelDisplay) {
    open();
    const std::vector<std::uint32_t> still = composed();
    const std::vector<std::array<float, 3>> steps = {
        {0.9f, 0.7f, 0.5f}, {0.6f, 1.5f, -0.5f}, {0.3f, 0.8f, 0.95f}};
    ZT_Main_Headless same;
    ZT_Win_Mem* mem = same.openEditor();
    ASSERT_TRUE(mem);
    for (const auto& levels : steps) {
        for (int m = 0; m < 3; ++m) {
            portEvent(varnel_lv2::METER_FIRST + std::uint32_t(m), levels[std::size_t(m)]);
            const float shown = std::clamp(levels[std::size_t(m)], 0.0f, 1.0f);
            same.application.meterLevels[m].store(shown);
        }
        portEvent(varnel_lv2::METER_FIRST, std::numeric_limits<float>::quiet_NaN());
        same.application.metersFresh.store(true);
        idle();
        same.idle();
    }
    const std::vector<std::uint32_t> moved = composed();
    mem->redraw({0, 0, W, H});
    const std::vector<std::uint32_t> want = rgb_of(*mem);
    long differ = 0, changedFromStill = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        differ += moved[i] != want[i];
        changedFromStill += moved[i] != still[i];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(changedFromStill, 20) << "the level display did not move";
    // Nothing else of the window changed: only the display's rectangle.
    const ZT_Rect pal = rect_of(ZT_Application::W_PAL);
    long outside = 0;
    for (int y = 0; y < H; ++y)
        for (int xx = 0; xx < W; ++xx)
            if (xx < pal.left || xx >= pal.right || y < pal.top || y >= pal.bottom)
                outside += moved[std::size_t(y * W + xx)] != still[std::size_t(y * W + xx)];
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(host.writes.empty());
}

// What hosts may get wrong, and what a machine may lack: null, with no window left on the
// server and nothing told to the host.
TEST_F(Lv2Ui, InstantiationsThatFailLeaveNothing) {
    const std::vector<unsigned long> treeBefore = x.tree();
    struct Case {
        const char* what;
        Offer offer;
        std::string display; // "-" keeps the run's
    };
    Refusing_Server refusing;
    const Case cases[] = {
        {"no parent feature", {false}, "-"},
        {"a parent that does not exist", {true, 0x1fffff0}, "-"},
        {"another plug-in", {true, 0, "https://varnel.audio/plugins/other"}, "-"},
        {"no display at all", {}, ""},
        {"a display nobody serves", {}, unserved_display()},
        {"a server that refuses", {}, refusing.display()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LV2UI_Handle h = nullptr;
        {
            std::unique_ptr<Display_Setting> setting;
            if (c.display != "-") setting = std::make_unique<Display_Setting>(c.display);
            h = instantiate(c.offer);
        }
        EXPECT_EQ(h, nullptr);
        if (h) descriptor->cleanup(h);
        EXPECT_EQ(x.tree(), treeBefore);
    }
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(host.width, 0) << "a failed UI asked for a size";
}

// Hosts look the module's names up: only lv2ui_descriptor is there.
TEST(Lv2UiModule, ExportsOnlyItsDescriptor) {
    FILE* p = popen("nm -D --defined-only '" VARNEL_LV2_UI_MODULE "'", "r");
    ASSERT_TRUE(p);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        const std::size_t space = s.rfind(' ');
        names.push_back(s.substr(space + 1));
    }
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, std::vector<std::string>{"lv2ui_descriptor"});
}

} // namespace
