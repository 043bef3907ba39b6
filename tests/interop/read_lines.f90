! Reads the compact line file fort.12 and the full line file fort.14 of the current directory
! with plain sequential unformatted reads, as a Fortran program further down the pipeline
! would, and prints every field of every record:
!
!   C n KPOS GFNU ISPX ENLO D1NU D2NU D3NU SPARE
!   F n WLOUT ENLOD ENUPD [TEXT64] WLVACD ISPX D1 D2 D3 [TAG] LOGGF SPCODE ENLO GF NONZERO
!
! Reals are printed with enough digits to read back exactly (17 significant digits for
! real(8), 9 for real(4)); NONZERO counts the nonzero 4-byte slots between the named fields of
! LINDAT. A read error stops the program with status 2.
program read_lines
  implicit none
  integer(4) :: kpos, ispx, ios, n
  real(4) :: gfnu, enlo, d1nu, d2nu, d3nu, spare
  real(8) :: wlout, enlod, enupd, wlvacd
  character(len=64) :: text
  character(len=4) :: tag
  real(4) :: d1, d2, d3, loggf, spcode, gf
  integer(4) :: pad_a(4), pad_b(6), pad_c(2), pad_d(11)

  open(unit=12, file='fort.12', form='unformatted', access='sequential', status='old', action='read')
  n = 0
  do
    read(12, iostat=ios) kpos, gfnu, ispx, enlo, d1nu, d2nu, d3nu, spare
    if (ios /= 0) exit
    n = n + 1
    write(*, '(a, i0, 1x, i0, 1x, es16.8e3, 1x, i0, 5(1x, es16.8e3))') &
        'C ', n, kpos, gfnu, ispx, enlo, d1nu, d2nu, d3nu, spare
  end do
  if (.not. is_iostat_end(ios)) then
    write(*, '(a, i0)') 'read error on unit 12, iostat ', ios
    stop 2
  end if
  close(12)

  open(unit=14, file='fort.14', form='unformatted', access='sequential', status='old', action='read')
  n = 0
  do
    ! LINDAT, 224 bytes: WLOUT ENLOD ENUPD TEXT64 WLVACD (16 bytes zero) ISPX D1 D2 D3 TAG
    ! (24 bytes zero) LOGGF (8 bytes zero) SPCODE ENLO GF (44 bytes zero).
    read(14, iostat=ios) wlout, enlod, enupd, text, wlvacd, pad_a, ispx, d1, d2, d3, tag, pad_b, &
        loggf, pad_c, spcode, enlo, gf, pad_d
    if (ios /= 0) exit
    n = n + 1
    write(*, '(a, i0, 3(1x, es25.16e3), 1x, "[", a, "]", 1x, es25.16e3, 1x, i0, 3(1x, es16.8e3), &
        & 1x, "[", a, "]", 4(1x, es16.8e3), 1x, i0)') &
        'F ', n, wlout, enlod, enupd, text, wlvacd, ispx, d1, d2, d3, tag, loggf, spcode, enlo, gf, &
        count(pad_a /= 0) + count(pad_b /= 0) + count(pad_c /= 0) + count(pad_d /= 0)
  end do
  if (.not. is_iostat_end(ios)) then
    write(*, '(a, i0)') 'read error on unit 14, iostat ', ios
    stop 2
  end if
  close(14)
end program read_lines
