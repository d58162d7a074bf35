// The LV2 UI of Varnel (varnel_ui.so): the editor of the VST build in an X11 child window of
// the host's (the ui:parent feature), drawn by the same window class, ZT_Win_X11, from an
// application of the UI's own. That application never processes audio: its widgets and
// parameters stand for the plug-in's control ports, which the UI and the DSP module share
// only through the host.
//
// - A knob or button the user works stores the parameter's value word; the application tells
//   its host binding (ZT_Application::Host), which writes the control port through the host's
//   write function in the port's unit (lv2/ports.h), each value of a drag, bracketed by the
//   host's touch feature where it gives one.
// - A control port's event sets the parameter as a host value does, which tells nobody: the
//   value goes back to no host. The three meter outputs carry the level display's own levels,
//   which the UI publishes as processing does in the VST build.
// - The host's idle (ui:idleInterface) handles the window's events and ticks the application.
// Every call comes on the host's UI thread.
#include "ports.h"

#include "Application.h"
#include "win_x11.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

using varnel_lv2::paramOfPort;
using varnel_lv2::portOfParam;

class Varnel_Ui final : private ZT_Application::Host {
public:
    Varnel_Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
        : write(write), controller(controller), touch(touch) {}
    ~Varnel_Ui() {
        application.host = nullptr;
        if (window) {
            application.detachWindow();
            window->close();
        }
        application.destroy();
    }
    Varnel_Ui(const Varnel_Ui&) = delete;
    Varnel_Ui& operator=(const Varnel_Ui&) = delete;

    // Builds the application and shows its editor, of the size the build gives, in `parent`;
    // false when the window cannot be shown there.
    bool open(std::uint32_t parent) {
        application.build();
        auto made = std::unique_ptr<ZT_Win_X11>(
            new (std::nothrow) ZT_Win_X11(application.width, application.height));
        if (!made || !made->open(parent)) return false;
        window = std::move(made);
        application.host = this;
        application.attachWindow(window.get());
        window->redraw({0, 0, window->width, window->height});
        window->flush();
        return true;
    }

    std::uint32_t windowId() const { return window->windowId(); }
    int width() const { return application.width; }
    int height() const { return application.height; }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer) {
        if (format != 0 || size != sizeof(float) || !buffer) return;
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof value);
        if (const int index = paramOfPort(port); index >= 0) {
            application.setParameter(index, varnel_lv2::hostValueOf(application, index, value));
            return;
        }
        const int m = int(port) - int(varnel_lv2::METER_FIRST);
        if (m < 0 || m >= varnel_lv2::meterCount || value != value) return;
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        application.meterLevels[m].store(value, std::memory_order_relaxed);
        application.metersFresh.store(true, std::memory_order_release);
    }

    // Non-zero once the window is no longer open (or, were it a top-level window, asked to
    // close), as the idle interface asks.
    int idle() {
        window->idle();
        return window->isOpen() && !window->closeRequested() ? 0 : 1;
    }

private:
    void beginEdit(std::int32_t index) override { touched(index, true); }
    void changed(std::int32_t index, float hostValue) override {
        const float value = varnel_lv2::portValueOf(application, index, hostValue);
        write(controller, portOfParam(index), sizeof value, 0, &value);
    }
    void endEdit(std::int32_t index) override { touched(index, false); }
    void touched(std::int32_t index, bool grabbed) {
        if (touch && touch->touch) touch->touch(touch->handle, portOfParam(index), grabbed);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch; // null when the host gives none
    ZT_Application application;
    std::unique_ptr<ZT_Win_X11> window; // from a successful open on
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

// Null (nothing left behind) without a parent window, for another plug-in, or when the
// window cannot be shown (no display, a refusing server, no such parent).
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, varnel_lv2::pluginUri) != 0 || !write) return nullptr;
    const auto parent = reinterpret_cast<std::uintptr_t>(feature(features, LV2_UI__parent));
    if (parent == 0 || parent > 0xFFFFFFFFu) return nullptr;
    auto* ui = new (std::nothrow) Varnel_Ui(
        write, controller, static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch)));
    if (!ui) return nullptr;
    if (!ui->open(std::uint32_t(parent))) {
        delete ui;
        return nullptr;
    }
    if (auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
        resize && resize->ui_resize)
        resize->ui_resize(resize->handle, ui->width(), ui->height());
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(std::uintptr_t(ui->windowId()));
    return ui;
}

void cleanup(LV2UI_Handle ui) {
    delete static_cast<Varnel_Ui*>(ui);
}

void port_event(LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                const void* buffer) {
    static_cast<Varnel_Ui*>(ui)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle ui) {
    return static_cast<Varnel_Ui*>(ui)->idle();
}

const void* extension_data(const char* uri) {
    static const LV2UI_Idle_Interface idling = {idle};
    return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idling : nullptr;
}

const LV2UI_Descriptor descriptor = {varnel_lv2::uiUri, instantiate, cleanup, port_event,
                                     extension_data};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor*
lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
