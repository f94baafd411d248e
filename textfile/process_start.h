#pragma once

namespace iso2tlv {

// Readies the process for the files it opens, first thing at start, for the
// dialogue and batch mode alike:
// - standard input, output and error left closed by whoever started the
//   program are opened on the null device before anything else is opened;
//   otherwise the first files opened would take their numbers, and what is
//   printed would go into a bore program or a picture;
// - a write beyond the file-size limit fails as on a full disk, where the
//   platform would end the program for it.
// False when a closed one cannot be given a stand-in: nothing can be opened
// safely then.
bool prepareProcess();

// Whether prepareProcess found standard output closed and gave it the null
// device: what is printed there goes nowhere, as its caller asked, but a
// product sent there would be lost.
bool standardOutputWasClosed();

}  // namespace iso2tlv
