#pragma once

#include <string>
#include <vector>

// The bench's one table: a figure per row, with its goal and whether it was met, and below it
// what each figure is.
class ResultTable {
public:
    enum class Verdict { None, Pass, Miss };

    void add(std::string figure, std::string measured, std::string goal = {},
             Verdict verdict = Verdict::None);
    void explain(std::string text);
    // A line printed between the title and the table.
    void setPreamble(std::string text) { m_preamble = std::move(text); }
    // A Markdown table, then the explanations as a list.
    std::string text() const;

    static Verdict verdict(bool met) { return met ? Verdict::Pass : Verdict::Miss; }
    static const char *header();

private:
    struct Row {
        std::string figure, measured, goal;
        Verdict verdict;
    };
    std::vector<Row> m_rows;
    std::vector<std::string> m_notes;
    std::string m_preamble;
};

// "%.*f" of a value, for the table's cells.
std::string fixed(double value, int decimals);
