#!/usr/bin/env bash
# What a user might write instead of cronometro: a stopwatch in the shell. Same prompts and report,
# so that the benchmarks drive it as they drive the program.
printf 'Premi per la prima volta un pulsante...\r\n'
read -rsn1
start=$EPOCHREALTIME
printf 'Premi per la seconda volta un pulsante...\r\n'
read -rsn1
end=$EPOCHREALTIME
micros=$((${end/./} - ${start/./}))
printf "\r\nIl tempo trascorso tra la pressione dei due pulsanti e' %d.%06d secondi.\r\n" \
  $((micros / 1000000)) $((micros % 1000000))
read -rsn1
