#pragma once

// The fake child's conversion mode: started under a converter's name with a
// converter's command line ("--convert -i INPUT -o OUTPUT ..."), it speaks
// the converter's protocol through the protocol library and does the steps
// of the file named like the program plus ".steps", one a line:
//   progress R W      a progress line
//   warning TEXT      a warning line
//   error TEXT        an error line
//   line TEXT         TEXT as it stands, as a line of its own
//   repeat N TEXT     TEXT as it stands, N lines
//   longline BYTES    one line of BYTES 'x'
//   write TEXT        appends TEXT and a line feed to its temporary
//                     (kxGetTemporaryOutputPath of OUTPUT and its process id)
//   remove            removes its temporary
//   place             the converter's ending: renames the temporary to
//                     OUTPUT without replacing and reports where the file
//                     went and 100 with it, the caught signals held
//                     meanwhile; an existing OUTPUT ends the run with
//                     "output exists", the temporary removed
// Like the converter it opens OUTPUT's folder when it starts and writes,
// removes and renames its temporary through that handle, so that a folder
// moved meanwhile receives the file where it now is.
//   done              the done line
//   file PATH TEXT    writes TEXT and a line feed to PATH
//   rename FROM TO    renames FROM to TO, as a user who moves a folder
//   removeall PATH    removes PATH and all in it, as a user who deletes a
//                     folder or moves it to another disk
//   copylayout PATH   appends the layout file's text to PATH
//   layoutname PATH   appends the layout file's path and a line feed to PATH
//   waitfor FOLDER SUFFIX N
//                     waits up to 8 s until FOLDER holds N names ending in
//                     SUFFIX, else fails with an error line
//   sleep MS          waits MS milliseconds
//   hang              waits until a signal ends it
//   crash             raises SIGSEGV
//   kill              raises SIGKILL
//   exit N            exits with N
//   if NAME / else / end
//                     the steps between apply only when OUTPUT's file name
//                     is NAME (else: is not)
// In TEXT and PATH, {out} is OUTPUT, {stem} OUTPUT without ".vxf", {outdir}
// OUTPUT's folder (without a trailing "/"), {pid}
// its process id, {nextpid} the id after it, {comp} the compression code.
// After the last step it exits with 0. Every call's arguments are appended,
// joined by blanks, to "calls" in the program's folder.
int kxRunFakeConversion(int argc, char** argv);
