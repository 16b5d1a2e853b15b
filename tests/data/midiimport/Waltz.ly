\version "2.24.0"
\header { title = "Our Little Waltz" }
melody = \relative c'' {
  \key f \major
  \time 3/4
  \tempo 4 = 90
  \repeat unfold 2 { a4 c a | g2. | }
  f4 a c | f2. |
}
harmonies = \chordmode { f2. | c2. | f2. | c2. | f2. | f2. | }
\score {
  <<
    \new Staff \with { midiInstrument = "flute" } \melody
    \new Staff \with { midiInstrument = "acoustic grand" } \harmonies
  >>
  \midi { }
}
