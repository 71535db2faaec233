* Two runs of code with a local label, and equates of every sign and size.
NEG     equ -5
ZERO    equ 0
WIDE    equ $12345
MOST    equ $7FFFFFFF
LEAST   equ -2147483648
        org $1000
start   lda #NEG
.loop   deca
        bne .loop
        rts
        org $FFF0
table   fcb 1,2,3,$FF
        fdb start,table
