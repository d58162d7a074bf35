// `varnel editor`: draws the editor of the application to a PNG file, headless.
#pragma once

// argv: the arguments after "editor".
int editor_main(int argc, char** argv);
