// The command line's patterns, matched as zip and unzip match them: the whole name must
// match; '*' matches any run of characters, '?' one character, "[a-z]" one of a set ("[!...]"
// or "[^...]" one not in it). The control's own ExtractFile patterns are a different rule,
// kept for its callers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kolvane::cli {

struct PatternRules {
  bool ignoreCase = false;          // ASCII letters match without case (-C)
  bool slashStopsWildcard = false;  // '*', '?' and sets do not match '/'; "**" still does (-W)
};

// One pattern taken apart once, to be matched against many names.
class NamePattern {
 public:
  NamePattern(std::string pattern, const PatternRules& rules);
  NamePattern(const NamePattern& other);
  NamePattern& operator=(const NamePattern&) = delete;
  bool Matches(std::string_view name) const;

 private:
  enum class TokenKind { Literal, AnyOne, AnyRun, Set };
  struct Token {
    TokenKind kind = TokenKind::Literal;
    char literal = 0;
    bool crossesSlash = false;  // AnyRun: "**", or any '*' when slashes do not stop it
    size_t setStart = 0;        // Set: the characters between the brackets, in m_pattern
    size_t setLength = 0;
    bool negated = false;
  };
  void Tokenize();
  bool InSet(const Token& token, char c) const;
  bool TakesOne(const Token& token, char c) const;

  std::string m_pattern;
  PatternRules m_rules;
  std::vector<Token> m_tokens;
  // The rows of the match, kept from name to name so that matching allocates nothing.
  mutable std::vector<char> m_matched, m_next;
};

bool MatchNamePattern(std::string_view name, std::string_view pattern, const PatternRules& rules);

// Whether a command-line argument holds '*', '?' or '['.
bool HasPatternCharacters(std::string_view argument);

}  // namespace kolvane::cli
