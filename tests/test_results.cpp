// Result codes, the error report and the resource lookup.
#include "support.h"

#include "ZT_cfuncs.h"
#include "ZT_system.h"

#include <cstring>
#include <gtest/gtest.h>

// The tests take result codes as C strings whose address is the identity, and error reports as
// message boxes that a Report_Capture collects instead of their being looked at on screen. The
// capture must exist before the call under test; its boxes are then read through the class.
// ZT_resource ties the two together: a failed lookup returns null and raises one report, while a
// successful one raises none. One test swaps in a resource hook that stays set until it is
// cleared, so the order of its steps matters to whatever runs later.
TEST(ResultCodes, TextsInOrderOfDefinition) {
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {ZT_OK, "Operation OK"},
        {ZT_ERROR_UNKNOWN, "Unknown error"},
        {ZT_ERROR_FILE_CANNOT_OPEN, "Cannot open file"},
        {ZT_ERROR_FILE_CANNOT_READ, "Cannot read file"},
        {ZT_ERROR_FILE_CANNOT_CLOSE, "Cannot close file"},
        {ZT_ERROR_MEMORY_CANNOT_ALLOCATE, "Cannot allocate memory"},
        {ZT_ERROR_MEMORY_CANNOT_REALLOC, "Cannot re-allocate memory"},
        {ZT_ERROR_MEMORY_CANNOT_FREE, "Cannot free memory"},
        {ZT_ERROR_PARAM_REQUIRED, "Argument required"},
        {ZT_ERROR_RESOURCE_CANNOT_LOAD, "Cannot load resource"},
        {ZT_ERROR_RESOURCE_CANNOT_FIND, "Cannot find resource"},
        {ZT_ERROR_RESOURCE_CANNOT_LOCK, "Cannot lock resource"},
        {ZT_ERROR_AUDIO, "Audio operating error"},
        {ZT_ERROR_AUDIO_CANNOT_OPEN, "Cannot open audio device"},
        {ZT_ERROR_AUDIO_CANNOT_INPUT_STOP, "Cannot stop input audio device"},
        {ZT_ERROR_AUDIO_CANNOT_INPUT_CLOSE, "Cannot close input audio device"},
        {ZT_ERROR_AUDIO_CANNOT_OUTPUT_RESET, "Cannot reset output audio device"},
        {ZT_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE, "Cannot close output audio device"},
        {ZT_ERROR_COMMAND_NOT_FOUND, "Command not found"},
        {ZT_ERROR_COMMAND_NOT_PARAM, "Param not found"},
        {ZT_ERROR_COMMAND_NOT_SPACE, "Not enough space for command result"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(cases[i].code, cases[i].text);
        // EXPECT_NE on two const char* compares addresses. Looking only at earlier entries covers
        // each of the 210 pairs of the 21 codes once.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(cases[i].code, cases[j].code) << cases[i].text;
    }
}

TEST(ResultCodes, ComparedByIdentityNotText) {
    char copy[32];
    std::strcpy(copy, ZT_OK);
    const char* other = copy;
    EXPECT_STREQ(other, ZT_OK);
    // The same text at another address is not ZT_OK. Code that copies a result into a buffer can
    // no longer test it with ==.
    EXPECT_NE(other, ZT_OK);
}

TEST(ErrorReport, SixLinesMessageFirstCaptionError) {
    Report_Capture capture;
    // The message is the last argument but the first line of the report; the other fields keep
    // their argument order.
    int answer = ZT_error_func("ZT/Rts/Asio", 296, "ZT_Rts_Asio::mode", "Apr 10 2012", "21:13:51",
                               "ASIOStart");
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    EXPECT_EQ(Report_Capture::boxes[0].caption, "ERROR");
    // The last line has no newline after it.
    EXPECT_EQ(Report_Capture::boxes[0].text, "Error: ASIOStart\nFile: ZT/Rts/Asio\nLine: 296\n"
                                             "Proc: ZT_Rts_Asio::mode\nDate: Apr 10 2012\n"
                                             "Time: 21:13:51");
}

TEST(ErrorReport, LongMessageIsCutNotOverrun) {
    Report_Capture capture;
    std::string huge(100000, 'm');
    ZT_error_func("f", 1, "p", "d", "t", huge.c_str());
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    const std::string& text = Report_Capture::boxes[0].text;
    EXPECT_EQ(text.rfind("Error: mmm", 0), 0u);
    // Uncut, the text would be longer than the message because of the labels, so a smaller size
    // proves the cut. The exact limit is left open.
    EXPECT_LT(text.size(), huge.size());
}

TEST(ErrorReport, NullFieldsAreEmpty) {
    Report_Capture capture;
    ZT_error_func(nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    // A null field leaves its label and the space after it, so the report still has six lines.
    EXPECT_EQ(Report_Capture::boxes[0].text, "Error: \nFile: \nLine: 0\nProc: \nDate: \nTime: ");
}

TEST(Resource, FoundWithoutRegardToCase) {
    Report_Capture capture;
    for (const char* name : {"knob", "KNOB", "Knob"}) {
        const unsigned char* data = ZT_resource(name);
        ASSERT_NE(data, nullptr) << name;
        // The text has 10 characters; comparing 11 bytes includes the terminating null.
        EXPECT_EQ(std::memcmp(data, "KNOB-BYTES", 11), 0) << name;
    }
    EXPECT_TRUE(Report_Capture::boxes.empty());
}

TEST(Resource, MissingNameIsReportedWithTheNameAsMessage) {
    // "ELSEWHERE" exists, but only as a resource of another type.
    for (const char* name : {"elsewhere", "nothing"}) {
        // A new capture for each name lets the check below expect exactly one box per pass.
        Report_Capture capture;
        EXPECT_EQ(ZT_resource(name), nullptr);
        ASSERT_EQ(Report_Capture::boxes.size(), 1u);
        const std::string& text = Report_Capture::boxes[0].text;
        // rfind from position 0 matches only at the start. The comparison stops after the Date
        // label, so the date and time may be anything, while the file, line number and procedure
        // are fixed.
        EXPECT_EQ(text.rfind(std::string("Error: ") + name +
                                 "\nFile: projects/ZT/ZT_cfuncs\n"
                                 "Line: 121\nProc: ZT_resource\nDate: ",
                             0),
                  0u)
            << text;
        EXPECT_EQ(Report_Capture::boxes[0].caption, "ERROR");
    }
}

TEST(Resource, LoadAndLockFailuresAreReportedOnce) {
    // Being static, this can be used by the lambda below without a capture, and a lambda with no
    // capture converts to a plain function pointer.
    static ZT_Res_Status status;
    // The hook answers with the chosen status alone and leaves its output arguments untouched, so
    // both failures can be produced for a name that is otherwise found.
    ZT_set_resource_hook(
        [](const char*, const char*, const unsigned char**, std::size_t*) { return status; });
    const struct {
        ZT_Res_Status status;
        const char* report;
    } cases[] = {
        {ZT_Res_Status::cannot_load,
         "Error: Cannot load resource\nFile: projects/ZT/ZT_cfuncs\nLine: 130\n"},
        {ZT_Res_Status::cannot_lock,
         "Error: Cannot lock resource\nFile: projects/ZT/ZT_cfuncs\nLine: 138\n"},
    };
    for (const auto& c : cases) {
        Report_Capture capture;
        status = c.status;
        EXPECT_EQ(ZT_resource("knob"), nullptr);
        ASSERT_EQ(Report_Capture::boxes.size(), 1u);
        EXPECT_EQ(
            Report_Capture::boxes[0].text.rfind(std::string(c.report) + "Proc: ZT_resource\n", 0),
            0u)
            << Report_Capture::boxes[0].text;
    }
    // Without this the hook would go on answering with the last status, and later lookups in the
    // same process would fail.
    ZT_set_resource_hook(nullptr);
}

TEST(Init, InitallDoesNothingAndEmptyIsReady) {
    ZT_initall();
    EXPECT_EQ(ZT_EMPTY.kind, 1);
    // The length is -1, not 0, so a test for zero length does not recognise this value.
    EXPECT_EQ(ZT_EMPTY.length, -1);
    EXPECT_EQ(ZT_EMPTY.value.u, 0u);
}
