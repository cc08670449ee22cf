#include "cli/name_pattern.h"

#include <algorithm>

namespace kolvane::cli {

namespace {

char Folded(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

NamePattern::NamePattern(std::string pattern, const PatternRules& rules)
    : m_pattern(std::move(pattern)), m_rules(rules) {
  Tokenize();
}

NamePattern::NamePattern(const NamePattern& other)
    : m_pattern(other.m_pattern), m_rules(other.m_rules), m_tokens(other.m_tokens) {}

void NamePattern::Tokenize() {
  const std::string_view pattern = m_pattern;
  for (size_t i = 0; i < pattern.size(); ++i) {
    Token token;
    char c = pattern[i];
    if (c == '*') {
      token.kind = TokenKind::AnyRun;
      token.crossesSlash = !m_rules.slashStopsWildcard;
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
        token.setStart = start;
        token.setLength = close - start;
        token.negated = negated;
        i = close;
      } else {
        token.literal = c;
      }
    } else {
      token.literal = c;
    }
    m_tokens.push_back(token);
  }
}

bool NamePattern::InSet(const Token& token, char c) const {
  const std::string_view set = std::string_view(m_pattern).substr(token.setStart, token.setLength);
  const bool ignoreCase = m_rules.ignoreCase;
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
bool NamePattern::TakesOne(const Token& token, char c) const {
  if (m_rules.slashStopsWildcard && c == '/' && token.kind != TokenKind::Literal) return false;
  switch (token.kind) {
    case TokenKind::Literal:
      return Folded(token.literal, m_rules.ignoreCase) == Folded(c, m_rules.ignoreCase);
    case TokenKind::AnyOne:
      return true;
    case TokenKind::Set:
      return InSet(token, c);
    case TokenKind::AnyRun:
      return false;
  }
  return false;
}

bool NamePattern::Matches(std::string_view name) const {
  // matched[j]: the tokens so far match the first j characters of the name. One row per
  // token, so a name of any length costs tokens x characters, never more (no backtracking
  // blow-up on patterns with many stars).
  m_matched.assign(name.size() + 1, 0);
  m_next.resize(name.size() + 1);
  m_matched[0] = 1;
  for (const Token& token : m_tokens) {
    std::fill(m_next.begin(), m_next.end(), 0);
    if (token.kind == TokenKind::AnyRun) {
      // The run ends at j when it starts there, or when it reached j - 1 and may take the
      // character before j.
      for (size_t j = 0; j <= name.size(); ++j) {
        bool extends = j > 0 && m_next[j - 1] && (token.crossesSlash || name[j - 1] != '/');
        m_next[j] = m_matched[j] || extends;
      }
    } else {
      bool any = false;
      for (size_t j = 0; j < name.size(); ++j)
        if (m_matched[j] && TakesOne(token, name[j])) {
          m_next[j + 1] = 1;
          any = true;
        }
      if (!any) return false;  // no prefix of the name matches this far
    }
    m_matched.swap(m_next);
  }
  return m_matched[name.size()] != 0;
}

bool MatchNamePattern(std::string_view name, std::string_view pattern, const PatternRules& rules) {
  return NamePattern(std::string(pattern), rules).Matches(name);
}

bool HasPatternCharacters(std::string_view argument) {
  return argument.find_first_of("*?[") != std::string_view::npos;
}

}  // namespace kolvane::cli
