// Who we are: the names and addresses the program prints about itself.  Kept
// in one place so that the help, version and crash texts always agree.
#pragma once

#ifndef TQ_VERSION
#define TQ_VERSION "1.0.0"
#endif

inline constexpr const char kProgramName[] = "tq";
inline constexpr const char kPackageName[] = "ZUB TQ";
inline constexpr const char kVersion[] = TQ_VERSION;
inline constexpr const char kBugReportAddress[] = "bug-tq@zub-project.org";
inline constexpr const char kHomePage[] = "https://www.zub-project.org/software/tq/";
inline constexpr const char kGeneralHelpPage[] = "https://www.zub-project.org/gethelp/";
