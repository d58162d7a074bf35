// ZT_Application: the Varnel effect. A mono input is spread into a stereo output made of the
// dry input, with its own level and balance, plus up to six voices, each the input raised in
// pitch by a small amount, with its own level and balance. One main switch bypasses it all.
//
// Everything is built by commands: a sound pipe of seven buffers and 27 effects, the 80
// widgets of the editor and the three level-display lines; the 27 parameters then apply
// their defaults. Host bindings drive it: build once, process blocks, set and read the
// parameters, attach and detach editor windows, destroy once.
//
// Signal format inside the graph: 32-bit integer samples, 2^28 standing for full scale 1.0.
#pragma once

#include "Apptpl.h"
#include "Dlg.h"
#include "Wid_Pal.h"
#include "Win.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

class ZT_Buffer;
class ZT_Effect;
class ZT_Effect_Koef;
class ZT_Soundpipe;
class ZT_Wid;
class ZT_Wid_Control;

class ZT_Application : public ZT_Apptpl {
public:
    static constexpr int voiceCount = 6;
    static constexpr int paramCount = 27;
    static constexpr int widgetCount = 80;
    static constexpr std::int32_t blockLength = 512;

    // What the widgets of voice k carry as their data.
    struct Voice {
        ZT_Application* app;
        int k;
    };

    // One parameter: a value object that widgets write into. Its change has two halves:
    // `apply` brings the graph in line (typed setters that store atomics: no lock, no
    // allocation, safe on any thread, the audio thread included) and `show` the widgets
    // (the editor's thread only). The value word is a float for the real kind and 0 or 1 for
    // the switch kind; its value kind is what a widget last wrote and is never read here.
    class Param : public ZT_value {
    public:
        enum Kind : std::int32_t { NOKIND = 1, INTEGER = 2, REAL_KIND = 3, SWITCH = 6 };

        std::int32_t paramKind = NOKIND; // fixed by the build
        std::int32_t index = -1;         // in the host's table
        const char* name = "";
        // Real and integer kinds: the unit. Switch kind: the on-text and the off-text, ten
        // bytes each, one after the other.
        const char* texts = yesNo;
        ZT_Wid_Control* widget = nullptr; // the knob or button that shows it, or none
        std::int32_t min = 0, max = 0;    // range of the integer kind
        void* owner = nullptr;            // the data used when there is no widget
        ZT_Application* app = nullptr;    // the application it belongs to
        std::int32_t shown = 0;           // the word the widgets show, once shownOnce
        bool shownOnce = false;

        Param() { length = -1; }
        Param(const Param&) = delete;
        Param& operator=(const Param&) = delete;

        // A widget's change, on the editor's thread: the graph, the widgets, and the host
        // is told (ZT_Application::editChanged).
        void changed(void* data) override;
        virtual void printName(char* buffer, std::size_t size) const;
        virtual void printValue(char* buffer, std::size_t size) const;
        virtual void printUnit(char* buffer, std::size_t size) const;
        virtual void apply(void*) {}
        virtual void show(void*) {}
        // Both halves, on the editor's thread (or while nothing else runs: the build).
        void onChange(void* data) {
            apply(data);
            showWord(data);
        }
        // `show`, and the word it showed; the editor's thread only. A word that another
        // thread changed meanwhile leaves what was shown unknown: the next tick shows again.
        void showWord(void* data) {
            const std::int32_t w = word();
            show(data);
            shown = w;
            shownOnce = word() == w;
        }
        // Whether the widgets show the word now stored already (hosts that play automation
        // send the same value over and over).
        bool showsWord() const { return shownOnce && shown == word(); }

        // The data a change from the host carries: the widget's, else the owner.
        void* data() const;
        // The value word whole, while another thread may be writing it (widgets store the
        // whole word too). Sequentially consistent: a change re-reads the words it used
        // after its stores, to find a change of another thread that it may have overwritten.
        std::int32_t word() const {
            return std::atomic_ref<Word>(const_cast<Word&>(value)).load().i;
        }
        float real() const { return std::bit_cast<float>(word()); }
        void setWord(std::int32_t w) {
            Word v{0};
            v.i = w;
            std::atomic_ref<Word>(value).store(v);
        }
        bool isOn() const { return word() != 0; }
        const char* onText() const { return texts; }
        const char* offText() const { return texts + 10; }

        static const char yesNo[20];
    };

    class MainSwitchParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class VoiceSwitchParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class MainLevelParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class MainPanParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class VoiceLevelParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class VoicePanParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    class VoiceShiftParam : public Param {
    public:
        void apply(void* data) override;
        void show(void* data) override;
    };
    // The variables of the load and save buttons; not host parameters.
    class LoadParam : public Param {
    public:
        void changed(void* data) override;
    };
    class SaveParam : public Param {
    public:
        void changed(void* data) override;
    };

    // Indices into the widget table, in the order the widgets are kept and attached.
    enum Widget : int {
        W_BGND = 0,
        W_FRAME = 1, // 8 outer frame pieces
        W_LOGO = 9,
        W_TITLE = 10,
        W_GROUP = 11, // 9 group box pieces
        W_LOAD = 20,
        W_SAVE = 21,
        W_MAIN = 22,
        W_TITLE2 = 23,
        W_ROWS = 24, // 8 row labels
        W_VBUTT = 32,
        W_VPANTEXT = 38,
        W_VPANKNOB = 44,
        W_VLEVTEXT = 50,
        W_VLEVKNOB = 56,
        W_VSHTEXT = 62,
        W_VSHKNOB = 68,
        W_CAPTION = 74,
        W_MLEVTEXT = 75,
        W_MLEVKNOB = 76,
        W_MPANTEXT = 77,
        W_MPANKNOB = 78,
        W_PAL = 79,
    };

    // Parameter indices.
    enum : int {
        P_MAIN = 0,
        P_VSWITCH = 1,
        P_MLEVEL = 7,
        P_MPAN = 8,
        P_VLEVEL = 9,
        P_VPAN = 15,
        P_VSHIFT = 21
    };

    std::int32_t sampleRate = 44100; // integer rate in Hz, set by the host binding

    ZT_Soundpipe* pipe = nullptr;
    ZT_Buffer* buf_i = nullptr;  // the input
    ZT_Buffer* buf_ai = nullptr; // amplitude of the input
    ZT_Buffer* buf_t = nullptr;  // scratch: one shifted copy at a time
    ZT_Buffer* buf_l = nullptr;  // left output
    ZT_Buffer* buf_r = nullptr;  // right output
    ZT_Buffer* buf_al = nullptr; // amplitude of the left output
    ZT_Buffer* buf_ar = nullptr; // amplitude of the right output
    ZT_Effect* bypassL = nullptr;
    ZT_Effect* bypassR = nullptr;
    ZT_Effect* settleL = nullptr;
    ZT_Effect* settleR = nullptr;
    ZT_Effect* detIn = nullptr;
    ZT_Effect* dryL = nullptr;
    ZT_Effect* dryR = nullptr;
    ZT_Effect* detL = nullptr;
    ZT_Effect* detR = nullptr;
    ZT_Effect* shift[voiceCount] = {};
    ZT_Effect* voiceL[voiceCount] = {};
    ZT_Effect* voiceR[voiceCount] = {};

    // What the host binding is told of the changes the user makes in the editor, on the
    // editor's thread: a knob's drag is bracketed by begin and end, each value in between
    // (and a button press, and every parameter a preset changed) is one `changed` with the
    // new host value. Set by the binding; not owned.
    class Host {
    public:
        virtual void beginEdit(std::int32_t) {}
        virtual void changed(std::int32_t index, float hostValue) = 0;
        virtual void endEdit(std::int32_t) {}

    protected:
        ~Host() = default;
    };
    Host* host = nullptr;

    // The editor. The audio thread publishes the meters' levels (`meterLevels`, then
    // `metersFresh`) and any thread the parameters whose widgets must follow (`stale`, one
    // bit per index); the editor's thread shows both at its next tick (`updateEditor`).
    std::int32_t meterPhase = 0;   // the levels are published on calls where it is 0; audio
    ZT_Wid_Pal_Line meterLines[3]; // "In", "L", "R"
    std::atomic<float> meterLevels[3] = {};
    std::atomic<bool> metersFresh{false};
    std::atomic<std::uint32_t> stale{0};
    ZT_Wid* widgets[widgetCount] = {};
    ZT_Win* window = nullptr; // the editor window while attached; kept after detach

    // The parameters, by value in index order, and the table that indexes them.
    MainSwitchParam mainSwitch;
    VoiceSwitchParam voiceSwitch[voiceCount];
    MainLevelParam mainLevel;
    MainPanParam mainPan;
    VoiceLevelParam voiceLevel[voiceCount];
    VoicePanParam voicePan[voiceCount];
    VoiceShiftParam voiceShift[voiceCount];
    Param* params[paramCount] = {};
    Voice voices[voiceCount];
    // Value texts under the knobs, each handed to its text widget.
    char mainLevelText[64] = {}, mainPanText[64] = {};
    char voiceLevelText[voiceCount][64] = {}, voicePanText[voiceCount][64] = {};
    char voiceShiftText[voiceCount][64] = {};

    // Presets.
    ZT_Dlg_File dialog;
    LoadParam loadVar;
    SaveParam saveVar;

    ZT_Application();
    ~ZT_Application() override;

    ZT_result build() override;
    ZT_result attachWindow(ZT_Win* w) override;
    ZT_result detachWindow() override;
    ZT_result destroy() override;

    // Processes `frames` frames: reads the first input channel, writes the first two outputs.
    void processBlock(const float* const* inputs, float* const* outputs, std::int32_t frames);
    // Gives every effect of the pipe the application's sample rate.
    void broadcastClock();
    // A host's rate, truncated toward zero, becomes the sample rate, then every clock.
    void setSampleRate(double rate);
    // Clears every buffer and resets every effect, as a host's open asks.
    void reset();
    // Switches effects as the main and voice switches say (any thread), and enables the
    // widgets to match (the editor's thread).
    void applySwitchEffects();
    void applySwitchWidgets();
    // Publishes the level displays' levels on every second processing call; audio thread.
    void updateMeters();
    // The editor's tick, on its thread: the widgets of every parameter changed elsewhere
    // follow, and the level display shows the levels last published. The plug-in's editor
    // calls it at the host's idle and on its window's timer; the headless binding before a
    // picture is read.
    void updateEditor();

    // The host side of the parameters: 0..1 values, names, labels and display texts, each
    // text cut to 7 characters in the host's 8-byte field. Indices outside the table are
    // ignored (set) or answer 0 and empty texts; values outside 0..1 are clamped and NaN
    // is ignored. Any thread may call them, several at once, the audio thread included:
    // a change stores the value word and applies it to the graph without a lock or an
    // allocation (the next block uses it), and marks the widgets for the editor's tick;
    // reads take the value word whole and write only into the caller's field.
    // Round trips are exact: setting what getParameter answers changes nothing.
    void setParameter(std::int32_t index, float x);
    float getParameter(std::int32_t index) const;
    void getParameterName(std::int32_t index, char* text) const;
    void getParameterLabel(std::int32_t index, char* text) const;
    void getParameterDisplay(std::int32_t index, char* text) const;

    // What a host that asks for a parameter's properties is told (Properties.cpp): a long
    // name unique among the 27 ("Voice 3 pan"), a short one of at most 7 characters,
    // whether it is a switch, and its group: 0 is Main (the main switch, level and pan),
    // k is Voice k (its switch, level, pan and shift), with the group's name and size.
    // The texts are constants. False, with `out` untouched, outside 0..26.
    struct ParamProperties {
        const char* longName;
        const char* shortName;
        bool isSwitch;
        int group; // 0 Main, 1 .. voiceCount the voices
        const char* groupName;
        int groupSize;
    };
    static bool paramProperties(std::int32_t index, ParamProperties& out);

    // Preset files: the product string with its zero, then the 27 value words.
    void loadPreset();
    void savePreset();
    // The same from and to a named file, answering the message of a failure or null.
    const char* loadPresetFile(const char* path);
    const char* savePresetFile(const char* path);

    // The value word that host value x gives parameter p (false when p takes none), and the
    // host value of a word: the smallest x whose word is at least w, so that
    // hostWord(hostValue(w)) == w for every word that hostWord gives. The program uses them
    // to turn values in units into host values.
    bool hostWord(const Param& p, float x, std::int32_t& w) const;
    float hostValue(const Param& p, std::int32_t w) const;

    // A change the user made in the editor: a widget stored the value word of p; the graph
    // and widgets follow and the host is told (its echo of the value changes nothing).
    void editChanged(Param& p, void* data);
    // The editor window's client: a knob's drag brackets the host's edit; ticks update.
    class Editor_Client : public ZT_Win_Client {
    public:
        explicit Editor_Client(ZT_Application& a) : app(a) {}
        void took(ZT_Wid* w) override;
        void gaveBack(ZT_Wid* w) override;
        void tick() override { app.updateEditor(); }

    private:
        ZT_Application& app;
    };
    Editor_Client editorClient{*this};

private:
    void buildGraph();
    void buildWidgets();
    void buildParams();
    void deleteWidgets();
    void setCoefficients(int level, int pan, ZT_Effect* left, ZT_Effect* right);
    // Sets a knob to v and writes `shown` with the given decimals into `buffer`, which its
    // value text then shows.
    void showKnob(int knob, int text, char* buffer, int decimals, float v, double shown);
    void showMeters();
    // The envelope buffers that the three meter lines show, "In", "L", "R".
    std::array<const ZT_Buffer*, 3> meterSources() const { return {buf_ai, buf_al, buf_ar}; }
    // The parameter that knob w shows, or null for any other widget.
    Param* knobParam(const ZT_Wid* w) const;
};

// The maker's web address, the effect's name, and the product string made of the two, which
// is also the header of every preset file.
inline constexpr char ZT_vendorString[] = "varnel.audio";
inline constexpr char ZT_effectName[] = "Varnel";
inline constexpr char ZT_productString[] = "varnel.audio Varnel";
// The effect's unique ID for hosts: its four characters, the first one in the lowest byte.
inline constexpr std::int32_t ZT_uniqueId = 'V' | 'r' << 8 | 'n' << 16 | 'l' << 24;
