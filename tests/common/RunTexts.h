// The run's texts, byte for byte as they reach standard output, for the tests and the benchmarks.
#pragma once

#include <string>

inline const std::string FirstPrompt = "Premi per la prima volta un pulsante...\r\n";
inline const std::string SecondPrompt = "Premi per la seconda volta un pulsante...\r\n";
inline const std::string ReportStart = "\r\nIl tempo trascorso tra la pressione dei due pulsanti e' ";
inline const std::string ReportEnd = " secondi.\r\n";

inline std::string whole_output(const std::string& number) {
  return FirstPrompt + SecondPrompt + ReportStart + number + ReportEnd;
}

// The number as the report wrote it; empty when there is no report.
inline std::string report_number(const std::string& output) {
  const std::size_t start = output.find(ReportStart);
  const std::size_t end = output.find(ReportEnd);
  if (start == std::string::npos || end == std::string::npos || end < start) {
    return "";
  }
  return output.substr(start + ReportStart.size(), end - start - ReportStart.size());
}
