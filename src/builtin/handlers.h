// The handlers of all builtins, one group file each:
//   definitions.cc  define pushdef undefine popdef defn builtin indir placeholder
//   flow.cc         ifdef ifelse shift dnl errprint tqwrap tqexit __file__
//                   __line__ __program__ changequote changecom changeword
//   text.cc         len index substr translit regexp patsubst
//   arithmetic.cc   incr decr eval
//   format_builtin.cc  format
//   shell.cc        syscmd esyscmd sysval mkstemp maketemp
//   diversion_builtins.cc  divert divnum undivert
//   file_builtins.cc  include sinclude
//   debug_builtins.cc  debugmode debugfile traceon traceoff dumpdef
#pragma once

#include "token.h"

class Arena;

#define TQ_HANDLER(name) void builtin_##name(Arena* result, int argc, TokenData** argv)

TQ_HANDLER(define);
TQ_HANDLER(pushdef);
TQ_HANDLER(undefine);
TQ_HANDLER(popdef);
TQ_HANDLER(defn);
TQ_HANDLER(builtin);
TQ_HANDLER(indir);
TQ_HANDLER(placeholder);

TQ_HANDLER(ifdef);
TQ_HANDLER(ifelse);
TQ_HANDLER(shift);
TQ_HANDLER(dnl);
TQ_HANDLER(errprint);
TQ_HANDLER(tqwrap);
TQ_HANDLER(tqexit);
TQ_HANDLER(file);      // __file__
TQ_HANDLER(line);      // __line__
TQ_HANDLER(program);   // __program__
TQ_HANDLER(changequote);
TQ_HANDLER(changecom);
TQ_HANDLER(changeword);

TQ_HANDLER(len);
TQ_HANDLER(index);
TQ_HANDLER(substr);
TQ_HANDLER(translit);
TQ_HANDLER(regexp);
TQ_HANDLER(patsubst);

TQ_HANDLER(incr);
TQ_HANDLER(decr);
TQ_HANDLER(eval);

TQ_HANDLER(format);

TQ_HANDLER(syscmd);
TQ_HANDLER(esyscmd);
TQ_HANDLER(sysval);
TQ_HANDLER(mkstemp);
TQ_HANDLER(maketemp);

TQ_HANDLER(divert);
TQ_HANDLER(divnum);
TQ_HANDLER(undivert);

TQ_HANDLER(include);
TQ_HANDLER(sinclude);

TQ_HANDLER(debugmode);
TQ_HANDLER(debugfile);
TQ_HANDLER(traceon);
TQ_HANDLER(traceoff);
TQ_HANDLER(dumpdef);

#undef TQ_HANDLER
