#include "cli/name_pattern.h"

#include <algorithm>
#include <vector>

namespace kolvane::cli {

namespace {

enum class TokenKind { Literal, AnyOne, AnyRun, Set };

struct Token {
  TokenKind kind = TokenKind::Literal;
  char literal = 0;
  bool crossesSlash = false;       // AnyRun: "**", or any '*' when slashes do not stop it
  std::string_view set;            // Set: the characters between the brackets
  bool negated = false;
};

char Folded(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<Token> Tokenize(std::string_view pattern, const PatternRules& rules) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < pattern.size(); ++i) {
    Token token;
    char c = pattern[i];
    if (c == '*') {
      token.kind = TokenKind::AnyRun;
      token.crossesSlash = !rules.slashStopsWildcard;
      while (i + 1 < pattern.size() && pattern[i + 1] == '*') {
        token.crossesSlash = true;
        ++i;
      }
    } else if (c == '?') {
      token.kind = TokenKind::AnyOne;
    } else if (c == '[') {
      // A set runs to the next ']' after its first character; without one, '[' is a literal.
      size_t start = i + 1;
      bool negated = start < pattern.size() && (pattern[start] == '!' || pattern[start] == '^');
      if (negated) ++start;
      size_t close = pattern.find(']', start + 1);
      if (start < pattern.size() && close != std::string_view::npos) {
        token.kind = TokenKind::Set;
        token.set = pattern.substr(start, close - start);
        token.negated = negated;
        i = close;
      } else {
        token.literal = c;
      }
    } else {
      token.literal = c;
    }
    tokens.push_back(token);
  }
  return tokens;
}

bool InSet(const Token& token, char c, bool ignoreCase) {
  const std::string_view set = token.set;
  bool found = false;
  for (size_t i = 0; i < set.size() && !found; ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      char low = Folded(set[i], ignoreCase), high = Folded(set[i + 2], ignoreCase);
      char folded = Folded(c, ignoreCase);
      found = (low <= folded && folded <= high) || (set[i] <= c && c <= set[i + 2]);
      i += 2;
    } else {
      found = Folded(set[i], ignoreCase) == Folded(c, ignoreCase);
    }
  }
  return found != token.negated;
}

// Whether a token that takes one character takes `c`.
bool TakesOne(const Token& token, char c, const PatternRules& rules) {
  if (rules.slashStopsWildcard && c == '/' && token.kind != TokenKind::Literal) return false;
  switch (token.kind) {
    case TokenKind::Literal:
      return Folded(token.literal, rules.ignoreCase) == Folded(c, rules.ignoreCase);
    case TokenKind::AnyOne:
      return true;
    case TokenKind::Set:
      return InSet(token, c, rules.ignoreCase);
    case TokenKind::AnyRun:
      return false;
  }
  return false;
}

}  // namespace

bool MatchNamePattern(std::string_view name, std::string_view pattern, const PatternRules& rules) {
  const std::vector<Token> tokens = Tokenize(pattern, rules);
  // matched[j]: the tokens so far match the first j characters of the name. One row per
  // token, so a name of any length costs tokens x characters, never more (no backtracking
  // blow-up on patterns with many stars).
  std::vector<char> matched(name.size() + 1, 0), next(name.size() + 1, 0);
  matched[0] = 1;
  for (const Token& token : tokens) {
    std::fill(next.begin(), next.end(), 0);
    if (token.kind == TokenKind::AnyRun) {
      // The run ends at j when it starts there, or when it reached j - 1 and may take the
      // character before j.
      for (size_t j = 0; j <= name.size(); ++j) {
        bool extends = j > 0 && next[j - 1] && (token.crossesSlash || name[j - 1] != '/');
        next[j] = matched[j] || extends;
      }
    } else {
      for (size_t j = 0; j < name.size(); ++j)
        if (matched[j] && TakesOne(token, name[j], rules)) next[j + 1] = 1;
    }
    matched.swap(next);
  }
  return matched[name.size()] != 0;
}

bool HasPatternCharacters(std::string_view argument) {
  return argument.find_first_of("*?[") != std::string_view::npos;
}

}  // namespace kolvane::cli
