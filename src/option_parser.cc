/*
 * Walks argv one option per call, keeping its place in the OptionParser between calls: index is
 * the next word to take, and cluster the letters still unread in a short-option word. next_option
 * finishes a pending cluster before it looks at a new word, then sorts that word into operand, end
 * marker, long option or short cluster. An error writes one message and leaves the position past
 * the offending letter or word, so the caller can go on calling.
 */
#include "option_parser.h"

#include <cstring>

namespace {

// The letter's entry in the short-option string, or nullptr.  ":" and ";"
// are punctuation of the string, never letters of their own.
const char* find_short(const char* options, char c) {
  // strchr also finds the terminating NUL, so that has to be refused here too.
  if (c == ':' || c == ';' || c == '\0') return nullptr;
  if (*options == '-') options++;
  return strchr(options, c);
}

// Options that agree here are interchangeable, so an abbreviation matching both is not ambiguous.
bool same_kind(const LongOption* a, const LongOption* b) {
  return a->arg == b->arg && a->code == b->code;
}

int short_option(OptionParser* p) {
  char c = *p->cluster++;
  const char* entry = find_short(p->short_options, c);
  bool word_done = *p->cluster == '\0';
  // Moves on before an argument is looked for, so that index already names the word after the
  // option.
  if (word_done) p->index++;
  if (!entry) {
    fprintf(p->messages, "%s: invalid option -- '%c'\n", p->argv[0], c);
    if (word_done) p->cluster = nullptr;
    return OPTION_ERROR;
  }
  if (entry[1] != ':') {
    if (word_done) p->cluster = nullptr;
    return static_cast<unsigned char>(c);
  }
  bool optional = entry[2] == ':';
  if (!word_done) {
    // The rest of the word is the argument, for either kind.
    p->arg = p->cluster;
    // With "o:" the word "-ofile" gives "file"; index had not moved yet, as letters remained.
    p->index++;
  } else if (optional) {
    p->arg = nullptr;  // an optional argument never comes from the next word
  } else if (p->index < p->argc) {
    p->arg = p->argv[p->index++];
  } else {
    fprintf(p->messages, "%s: option requires an argument -- '%c'\n",
            p->argv[0], c);
    p->cluster = nullptr;
    return OPTION_ERROR;
  }
  p->cluster = nullptr;
  return static_cast<unsigned char>(c);
}

// body: the word after its two dashes.
int long_option(OptionParser* p, const char* body) {
  p->index++;
  const char* eq = strchr(body, '=');
  size_t len = eq ? static_cast<size_t>(eq - body) : strlen(body);

  const LongOption* found = nullptr;
  for (const LongOption* o = p->long_options; o && o->name; o++) {
    // An exact name wins even when it also begins longer names; len leaves out any "=value".
    if (strncmp(o->name, body, len) == 0 && strlen(o->name) == len) {
      found = o;
      break;
    }
  }
  if (!found) {
    bool ambiguous = false;
    for (const LongOption* o = p->long_options; o && o->name; o++) {
      if (strncmp(o->name, body, len) != 0) continue;
      if (!found)
        found = o;
      else if (!same_kind(found, o))
        ambiguous = true;
    }
    if (ambiguous) {
      // The first candidate, then every later one that differs from it.
      fprintf(p->messages, "%s: option '--%s' is ambiguous; possibilities:",
              p->argv[0], body);
      for (const LongOption* o = found; o->name; o++) {
        if (strncmp(o->name, body, len) != 0) continue;
        if (o == found || !same_kind(found, o))
          fprintf(p->messages, " '--%s'", o->name);
      }
      fputc('\n', p->messages);
      return OPTION_ERROR;
    }
  }
  if (!found) {
    fprintf(p->messages, "%s: unrecognized option '--%s'\n", p->argv[0], body);
    return OPTION_ERROR;
  }

  if (eq) {
    if (found->arg == OPTION_NO_ARG) {
      fprintf(p->messages, "%s: option '--%s' doesn't allow an argument\n",
              p->argv[0], found->name);
      return OPTION_ERROR;
    }
    // "--name=" gives an empty string, not nullptr.
    p->arg = eq + 1;
  } else if (found->arg == OPTION_REQUIRED_ARG) {
    if (p->index >= p->argc) {
      fprintf(p->messages, "%s: option '--%s' requires an argument\n",
              p->argv[0], found->name);
      return OPTION_ERROR;
    }
    // The next word is taken even when it begins with a dash.
    p->arg = p->argv[p->index++];
  }
  return found->code;
}

}  // namespace

int next_option(OptionParser* p) {
  p->arg = nullptr;
  if (p->cluster && *p->cluster) return short_option(p);
  p->cluster = nullptr;
  if (p->index >= p->argc) return OPTION_END;

  const char* word = p->argv[p->index];
  if (word[0] != '-' || word[1] == '\0') {
    p->arg = word;
    p->index++;
    return OPTION_OPERAND;
  }
  if (word[1] == '-') {
    if (word[2] == '\0') {
      // Steps over "--"; another call would parse the words after it as options again.
      p->index++;
      return OPTION_END;
    }
    return long_option(p, word + 2);
  }
  p->cluster = word + 1;
  return short_option(p);
}
