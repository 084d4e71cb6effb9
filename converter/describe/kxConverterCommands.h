#pragma once

#include <string>

// The converter's answer modes, each given the whole argument vector (the
// mode option at argv[1]) and returning the exit status.
int kxRunDescribe(int argc, char** argv);
int kxRunMetadata(int argc, char** argv);
int kxRunFileFormats(int argc, char** argv);
int kxRunFormats(int argc, char** argv);
int kxRunVersion(int argc, char** argv);
int kxRunHelp(int argc, char** argv);
// Reports an unknown mode option on standard error; exit status 2.
int kxRefuseOption(const char* option);

// The whole format-list document and the id line.
std::string kxGetFileFormatsText();
std::string kxGetFormatIdsText();
