// The base answers of an editor.
#include "AEffEditor.h"

bool AEffEditor::getRect(ERect** rect) {
    if (rect) *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* parent) {
    systemWindow = parent;
    return false;
}

bool AEffEditor::onKeyDown(VstInt32, VstInt32, VstInt32) {
    return false;
}
bool AEffEditor::onKeyUp(VstInt32, VstInt32, VstInt32) {
    return false;
}
bool AEffEditor::onWheel(float) {
    return false;
}
bool AEffEditor::setKnobMode(VstInt32) {
    return false;
}
