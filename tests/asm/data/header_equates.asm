* Names and no code.
PORT    equ $17
MASK    equ ~$0F
