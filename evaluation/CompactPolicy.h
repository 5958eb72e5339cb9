#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "evaluation/DocumentSource.h"

#include <optional>
#include <string_view>
#include <vector>

// A compact policy: the tokens of the CP="..." that a response's P3P header
// carries, checked against the compact vocabulary, or the compact form
// derived from a full policy. A value type; any thread.
class CompactPolicy {
public:
    enum class ErrorClass { InvalidToken, MissingRequired, Duplicate, SuffixNotAllowed };
    struct Error {
        ErrorClass errorClass;
        // As written for an invalid token or a misplaced suffix; the token
        // without its suffix for a duplicate; the group's name ("access",
        // "purpose", "recipient", "retention", "categories") for a missing one.
        GString token;
        friend bool operator==(const Error&, const Error&) = default;
    };
    // What a header claims against what the full policy needs, each token in
    // its plain spelling ("ADM" for "ADMa", a suffix where none belongs
    // dropped).
    struct Difference {
        std::vector<GString> missing; // needed by the full policy, not claimed; in vocabulary order
        std::vector<GString> extra;   // claimed, not supported by the full policy; in header order
        bool agrees() const { return missing.empty() && extra.empty(); }
    };

    // "invalid-token", "missing-required", "duplicate", "suffix-not-allowed".
    static const char* className(ErrorClass errorClass);

    // The first CP field of a P3P header value (`CP="..."`, the field's name
    // in exactly that case); nothing when there is none.
    static std::optional<CompactPolicy> fromHeaderValue(std::string_view value);
    // The first CP field among the P3P header lines (the name in any case)
    // of a response's header block, status line first as received.
    static std::optional<CompactPolicy> fromResponseHeaders(std::string_view headers);
    // Splits the text between the quotes at spaces (a run of them counts as
    // one) and checks every token: each one known, a suffix ("a", "i", "o")
    // only on a token that takes one, no token twice (an invalid token is
    // reported once however often it appears), each required group present.
    static CompactPolicy parse(std::string_view text);

    // The compact form of a POLICY element whose data references carry their
    // categories (P3PEvaluator::normalizePolicy): its access, disputes,
    // remedies and TEST; the purposes, recipients, retention and data
    // categories of every statement, a purpose or recipient with the least
    // choice any statement gives (always, then opt-out, then opt-in); NID
    // when every statement is non-identifiable. Its errors are those of its
    // tokens: a missing group, where the policy names none.
    static CompactPolicy derive(const XmlNode& policy);
    // The compact form of the POLICY named `name` (the first when empty) in a
    // policy document, its data references resolved through `schemas`.
    // Nothing when the document is not well formed, holds no such POLICY, or
    // is one the evaluator refuses (required fields missing, an extension
    // required, a data reference that cannot be resolved).
    static std::optional<CompactPolicy> deriveFromDocument(DocumentSource& schemas, std::string_view text, const GURL& policyURL,
        const GString& name);

    // The tokens as written, in order.
    const std::vector<GString>& tokens() const { return m_tokens; }
    // Problems of the tokens in order of appearance, then the missing groups.
    const std::vector<Error>& errors() const { return m_errors; }
    // Compares the claims of this policy with the compact form of the full
    // one; tokens that are not in the vocabulary claim nothing.
    Difference compareWith(const CompactPolicy& full) const;

private:
    // Each known token once, in its plain spelling, in order of appearance.
    std::vector<GString> claims() const;

    std::vector<GString> m_tokens;
    std::vector<Error> m_errors;
};
