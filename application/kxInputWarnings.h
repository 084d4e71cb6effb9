#pragma once

#include "kxJobInfo.h"
#include "kxStringTools.h"

// What an input's output will lack, known before it is converted, in the
// converter's words and each text once: what the converter could not read of
// the input (every image of it says the same), and the positions of a series
// layout that no file fills (the user's layout once accepted, else the
// detected one), which the converter fills with zeros and warns of.
kxStringList kxGetInputWarnings(const kxJobInfo& job);
// The images (from 0) that the converter warned it cannot convert: their
// pixels are not all in the input, or it cannot read them at all. Each fails
// to convert, and the file's other images convert.
std::vector<size_t> kxGetIncompleteImages(const kxJobInfo& job);
// Whether an image converts in a way to look at before Start, as the converter
// warned: its tiles spread over many times the area they cover (a canvas that
// is mostly empty), some of its tiles are lost to damage beyond mending, its
// file ends early and the pages after that are lost, or its channels and
// time points cannot be told apart (a plain stack).
bool kxHasImagesToCheck(const kxJobInfo& job);
// Why an input of these images would write nothing, "" when one of them can
// be converted (or there are none): every image is one that
// kxGetIncompleteImages gives, each warning a sentence on a line of its own.
kxString kxGetNothingWrittenReason(const std::vector<kxImageDescriptor>& images);
